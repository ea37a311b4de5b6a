# At install time: the installation folder and the default data folder for the prefix given then.
# Below the prefix /usr the variable files go to /var, as the FHS has it; below any other prefix,
# to its own var/.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(state_root "")
else()
  set(state_root "${CMAKE_INSTALL_PREFIX}")
endif()
set(TOLVO_INSTALL_FOLDER "${state_root}/var/lib/tolvosms")
set(TOLVO_DATA_FOLDER "${state_root}/var/spool/tolvosms")
