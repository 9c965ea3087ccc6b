# The mesh library's camera, shape queries, traversal and components, and the trixel renderer.
zel_test(sqt3D_test SOURCES sqt3D_test.cpp LIBS qmesh)
zel_test(sqtQShapes_test SOURCES sqtQShapes_test.cpp LIBS qmesh)
zel_test(sqtQProperties_test SOURCES sqtQProperties_test.cpp LIBS qmesh)
zel_test(sqtQConcom_test SOURCES sqtQConcom_test.cpp LIBS qmesh)
zel_test(trixels_test SOURCES trixels_test.cpp LIBS zelmap)
zel_test(qregion_test SOURCES e2e/qregion_test.cpp PROGRAMS qregion LABEL e2e)
