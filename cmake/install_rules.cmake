# Install rules shared by every folder.
#
#   tolvo_install_file(<source> [DESTINATION <folder>] [CONFIGURE] [KEEP_EXISTING]
#                      [COMPONENT <name>])
# installs one file. DESTINATION is below the prefix unless absolute (DESTDIR applies either
# way); the word INSTALL_FOLDER names the installation folder. CONFIGURE replaces, for the
# prefix given at install time (cmake --install --prefix), @TOLVO_INSTALL_FOLDER@ (the
# installation folder), @TOLVO_DATA_FOLDER@ (the default data folder) and
# @TOLVO_PROGRAM_FOLDER@ (bin/), so a unit or app-path names the folders the files really went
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
    set(tolvo_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(tolvo_staging \"${CMAKE_CURRENT_BINARY_DIR}/install_staging\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/install_file.cmake\")"
    COMPONENT ${arg_COMPONENT})
endfunction()
