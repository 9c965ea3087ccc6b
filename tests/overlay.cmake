# The overlay programs zelglobe and zelflat: the shared overlay library, each program's own
# functions, and both programs end to end.
zel_test(gdformat_test SOURCES gdformat_test.cpp gdformat_fixture.cpp LIBS overlay)
zel_test(qvm_canvas_test SOURCES QVM_Canvas_test.cpp LIBS overlay)
zel_test(qvm_scan_test SOURCES QVM_Scan_test.cpp LIBS overlay)
zel_test(qvm_path_test SOURCES QVM_Path_test.cpp LIBS overlay)
zel_test(qvm_globemarks_test SOURCES QVM_GlobeMarks_test.cpp LIBS globe)
zel_test(qvm_flataxes_test SOURCES QVM_FlatAxes_test.cpp LIBS flat)
zel_test(zelglobe_e2e_test SOURCES e2e/zelglobe_test.cpp gdformat_fixture.cpp LIBS overlay
         LABEL e2e PROGRAMS zelglobe)
zel_test(zelflat_e2e_test SOURCES e2e/zelflat_test.cpp gdformat_fixture.cpp LIBS overlay
         LABEL e2e PROGRAMS zelflat)
zel_test(gdconvert_test SOURCES gdconvert_test.cpp LIBS overlay PROGRAMS gdconvert)
