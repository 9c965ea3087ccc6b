# The trixel renderer's region drawing: marking, labelling and rendering at three depths.
zel_bench(qmesh2_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/qmesh2_bench.cpp LIBS zelmap)
