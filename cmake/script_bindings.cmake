# The Perl module and the Node.js addon over a script library's C ABI, placed in the
# installation folder of the build (bin/perl/<PERL>.pm, bin/node/<NODE>/), installed where perl
# and node look (TOLVO_PERL_DIR, TOLVO_NODE_DIR: the addon finds the library two folders up,
# in lib/), and their tests.
#   tolvo_add_script_bindings(LIBRARY dorvak PERL Brunvik NODE brunvik)
# reads, in the calling folder: perl/<PERL>.pm, perl/<NODE>_test.pl, node/<NODE>.cpp,
# node/index.js, node/README.md and node/<NODE>_test.js.
function(tolvo_add_script_bindings)
  cmake_parse_arguments(arg "" "LIBRARY;PERL;NODE" "" ${ARGN})
  set(environment TOLVOSMS_ALERTS=stderr ${TOLVO_SCRIPT_HOST_ENV})

  # Perl: a module over the C ABI through FFI::Platypus.
  configure_file(perl/${arg_PERL}.pm ${CMAKE_BINARY_DIR}/bin/perl/${arg_PERL}.pm COPYONLY)
  install(FILES perl/${arg_PERL}.pm DESTINATION ${TOLVO_PERL_DIR})
  find_program(PERL_PROGRAM perl)
  if(PERL_PROGRAM)
    add_test(NAME ${arg_NODE}_perl
             COMMAND ${PERL_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/perl/${arg_NODE}_test.pl
                     ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${arg_NODE}_perl PROPERTIES ENVIRONMENT "${environment}")
  endif()

  # Node.js: a Node-API addon built against the headers the nodejs package installs.
  find_path(NODE_API_INCLUDE_DIR node_api.h PATHS /usr/include/node /usr/local/include/node)
  find_program(NODE_PROGRAM node)
  if(NOT NODE_API_INCLUDE_DIR)
    message(WARNING "node_api.h not found: the Node.js module ${arg_NODE} is not built")
    return()
  endif()
  set(addon ${arg_NODE}_node)
  add_library(${addon} MODULE node/${arg_NODE}.cpp)
  target_include_directories(${addon} SYSTEM PRIVATE ${NODE_API_INCLUDE_DIR})
  target_link_libraries(${addon} PRIVATE ${arg_LIBRARY})
  set_target_properties(${addon} PROPERTIES
    PREFIX "" OUTPUT_NAME ${arg_NODE} SUFFIX ".node"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/node/${arg_NODE}
    BUILD_RPATH "\$ORIGIN/../.." INSTALL_RPATH "\$ORIGIN/../..")
  configure_file(node/index.js ${CMAKE_BINARY_DIR}/bin/node/${arg_NODE}/index.js COPYONLY)
  configure_file(node/README.md ${CMAKE_BINARY_DIR}/bin/node/${arg_NODE}/README.md COPYONLY)
  install(TARGETS ${addon} DESTINATION ${TOLVO_NODE_DIR}/${arg_NODE})
  install(FILES node/index.js node/README.md DESTINATION ${TOLVO_NODE_DIR}/${arg_NODE})
  # Node.js looks in <its prefix>/lib/node whatever its build (Debian's and others'): a link
  # there, relative, so that it holds below any DESTDIR.
  file(RELATIVE_PATH node_link_target /lib/node /${TOLVO_NODE_DIR}/${arg_NODE})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/node_links)
  file(CREATE_LINK ${node_link_target} ${CMAKE_BINARY_DIR}/node_links/${arg_NODE} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/node_links/${arg_NODE} DESTINATION lib/node)
  if(NODE_PROGRAM)
    add_test(NAME ${addon}
             COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/node/${arg_NODE}_test.js
                     ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${addon} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()
