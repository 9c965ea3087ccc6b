# The benchmark scripts run as written on a build folder of their own (label bench): each builds
# what it runs. Skipped without hyperfine, which ./zel bench and ./zel test install.
add_test(NAME bench_search_timing COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bench/search_timing_test.sh)
set_tests_properties(bench_search_timing PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300)
