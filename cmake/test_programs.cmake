# build/bin is an installation folder: it holds the programs and the files they need, nothing
# else. A program that is not installed (a test, a benchmark, a window tour, a fuzzer) is marked
# with one line after its add_executable and lands beside its kind:
#   tolvo_test_program(name)   build/tests  (tests, fuzzers and the screenshot tours)
#   tolvo_bench_program(name)  build/bench  (benchmarks that bench/*.sh run)
# The ctest test InstallationFolder.HoldsOnlyInstalledPrograms finds any program that was not.
set(TOLVO_TESTS_DIR ${CMAKE_BINARY_DIR}/tests)
set(TOLVO_BENCH_DIR ${CMAKE_BINARY_DIR}/bench)

function(tolvo_test_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVO_TESTS_DIR})
endfunction()

function(tolvo_bench_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVO_BENCH_DIR})
endfunction()
