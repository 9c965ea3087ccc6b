# The map module: projections per point, segments, and whole world maps from a synthetic file.
zel_bench(gdmap_bench SOURCES gdmap_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/wdbtile_writer.cpp
          LIBS zelmap)
target_include_directories(gdmap_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
