# Runs at install time for tolvo_install_file (install_rules.cmake): tolvo_source,
# tolvo_destination, tolvo_configure, tolvo_keep, tolvo_bindir and tolvo_staging are set by the
# caller.
include("${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake")
set(TOLVO_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}/${tolvo_bindir}")

if(tolvo_destination STREQUAL "INSTALL_FOLDER")
  set(folder "${TOLVO_INSTALL_FOLDER}")
elseif(IS_ABSOLUTE "${tolvo_destination}")
  set(folder "${tolvo_destination}")
else()
  set(folder "${CMAKE_INSTALL_PREFIX}/${tolvo_destination}")
endif()
get_filename_component(name "${tolvo_source}" NAME)
string(REGEX REPLACE "\\.in$" "" name "${name}")

if(tolvo_keep)
  # Names are matched without regard to case in both trees: routingrules.xml is RoutingRules.xml.
  file(GLOB present RELATIVE "$ENV{DESTDIR}${folder}" "$ENV{DESTDIR}${folder}/*")
  string(TOLOWER "${name}" wanted)
  foreach(entry IN LISTS present)
    string(TOLOWER "${entry}" entry_lower)
    if(entry_lower STREQUAL wanted)
      message(STATUS "Kept: $ENV{DESTDIR}${folder}/${entry}")
      return()
    endif()
  endforeach()
endif()

set(file "${tolvo_source}")
if(tolvo_configure)
  set(file "${tolvo_staging}/${name}")
  configure_file("${tolvo_source}" "${file}" @ONLY)
endif()
file(INSTALL DESTINATION "${folder}" TYPE FILE FILES "${file}" RENAME "${name}")
