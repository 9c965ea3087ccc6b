# The map module: projections, segment drawing, world map composition, areas and points, and the
# world map program end to end.
zel_test(projection_test SOURCES projection_test.cpp LIBS zelmap)
zel_test(segments_test SOURCES segments_test.cpp LIBS zelmap)
zel_test(gdmap2_test SOURCES gdmap2_test.cpp LIBS zelmap)
zel_test(areas_test SOURCES areas_test.cpp LIBS zelmap)
zel_test(maperr_test SOURCES maperr_test.cpp LIBS zelmap)
zel_test(zelworld_map_test SOURCES e2e/zelworld_map_test.cpp PROGRAMS zelworld LABEL e2e)
zel_test(mapfill_test SOURCES mapfill_test.cpp LIBS zelmap)
