zel_bench(qmesh_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/qmesh_bench.cpp LIBS qmesh)
