# The tile load against a plain read of the same bytes, and the synthetic tile file generator
# that bench/request_timing.sh uses.
set(ZEL_WDBTILE_WRITER ${CMAKE_SOURCE_DIR}/tests/support/wdbtile_writer.cpp)

zel_bench(wdbtile_bench SOURCES wdbtile_bench.cpp ${ZEL_WDBTILE_WRITER} LIBS zelmap)
target_include_directories(wdbtile_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)

add_executable(wdbtile_gen wdbtile_gen.cpp ${ZEL_WDBTILE_WRITER})
target_include_directories(wdbtile_gen PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
