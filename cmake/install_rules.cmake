# Install rules shared by every folder. The installation is flat: the prefix is the installation
# folder, holding the programs, the libraries, the script modules and the configuration.
#
#   tolvo_install_file(<source> [DESTINATION <folder>] [CONFIGURE] [KEEP_EXISTING]
#                      [COMPONENT <name>])
# installs one file. DESTINATION is below the prefix unless absolute (DESTDIR applies either
# way). CONFIGURE replaces @TOLVO_INSTALL_FOLDER@ by the prefix given at install time
# (cmake --install --prefix), so a unit or app-path names the folder the programs really went
# to. KEEP_EXISTING leaves a file of that name (in any case) alone: a reinstall must not undo
# what the operator or the console changed.
function(tolvo_install_file source)
  cmake_parse_arguments(arg "CONFIGURE;KEEP_EXISTING" "DESTINATION;COMPONENT" "" ${ARGN})
  get_filename_component(source "${source}" ABSOLUTE)
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT Unspecified)
  endif()
  set(configure OFF)
  if(arg_CONFIGURE)
    set(configure ON)
  endif()
  set(keep OFF)
  if(arg_KEEP_EXISTING)
    set(keep ON)
  endif()
  install(CODE "
    set(tolvo_source \"${source}\")
    set(tolvo_destination \"${arg_DESTINATION}\")
    set(tolvo_configure ${configure})
    set(tolvo_keep ${keep})
    set(tolvo_staging \"${CMAKE_CURRENT_BINARY_DIR}/install_staging\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/install_file.cmake\")"
    COMPONENT ${arg_COMPONENT})
endfunction()
