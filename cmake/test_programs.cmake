# build/bin is an installation folder: it holds the programs and the files they need, nothing
# else. A program that is not installed lands beside its kind:
#   build/tests  the test programs, fuzzers and screenshot tours (*_test, *_fuzz, *_tour)
#   build/bench  the benchmarks that bench/*.sh run (*_bench)
# A program named so lands there by its name alone (tolvo_place_test_programs, called once at
# the end of the top CMakeLists.txt); one named otherwise is marked with one line after its
# add_executable: tolvo_test_program(name) or tolvo_bench_program(name). The ctest test
# InstallationFolder.HoldsOnlyInstalledPrograms finds any that was missed.
set(TOLVO_TESTS_DIR ${CMAKE_BINARY_DIR}/tests)
set(TOLVO_BENCH_DIR ${CMAKE_BINARY_DIR}/bench)

function(tolvo_test_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVO_TESTS_DIR})
endfunction()

function(tolvo_bench_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVO_BENCH_DIR})
endfunction()

# The executables defined in `directory` and below it.
function(tolvo_executables_below directory out)
  set(found "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    tolvo_executables_below(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tolvo_place_test_programs)
  tolvo_executables_below(${CMAKE_SOURCE_DIR} programs)
  foreach(program ${programs})
    get_target_property(placed ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(placed AND NOT placed STREQUAL CMAKE_RUNTIME_OUTPUT_DIRECTORY)
      continue()  # marked by hand
    endif()
    if(program MATCHES "_(test|fuzz|tour)$")
      tolvo_test_program(${program})
    elseif(program MATCHES "_bench$")
      tolvo_bench_program(${program})
    endif()
  endforeach()
endfunction()
