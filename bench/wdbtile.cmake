# The tile load against a plain read of the same bytes, the fresh-process sampler it runs, and the
# synthetic tile file generator that bench/request_timing.sh uses.
set(ZEL_WDBTILE_WRITER ${CMAKE_SOURCE_DIR}/tests/support/wdbtile_writer.cpp)

add_executable(wdbtile_fresh wdbtile_fresh.cpp)
target_link_libraries(wdbtile_fresh PRIVATE zelmap)

zel_bench(wdbtile_bench SOURCES wdbtile_bench.cpp ${ZEL_WDBTILE_WRITER} LIBS zelmap)
target_include_directories(wdbtile_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(wdbtile_bench PRIVATE WDBTILE_FRESH_BIN="$<TARGET_FILE:wdbtile_fresh>")
add_dependencies(wdbtile_bench wdbtile_fresh)

add_executable(wdbtile_gen wdbtile_gen.cpp ${ZEL_WDBTILE_WRITER})
target_include_directories(wdbtile_gen PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
