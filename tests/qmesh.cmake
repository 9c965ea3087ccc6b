zel_test(sqt_init_test SOURCES sqtInit_test.cpp LIBS qmesh)
zel_test(sqt_location_test SOURCES sqtLocation_test.cpp LIBS qmesh)
zel_test(sqt_topology_test SOURCES sqtTopology_test.cpp LIBS qmesh)
