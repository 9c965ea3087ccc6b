zel_test(sqt_init_test SOURCES sqtInit_test.cpp LIBS qmesh)
