# Map windows: any flat box or orthographic window of the world map.
zel_test(mapwindow_test SOURCES mapwindow_test.cpp LIBS zelmap)
