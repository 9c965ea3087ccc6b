# The catalogue: exact geometry, covers, times, the store and the search against a brute-force
# search, import and simulation, and zelsearch and mkcatalogue end to end.
zel_test(cat_geometry_test SOURCES catGeometry_test.cpp LIBS catalogue mkcatalogue_lib)
zel_test(cat_search_test SOURCES catSearch_test.cpp LIBS catalogue)
zel_test(cat_geojson_test SOURCES catGeoJson_test.cpp LIBS catalogue mkcatalogue_lib)
zel_test(cat_stac_item_test SOURCES catStacItem_test.cpp LIBS catstac)
zel_test(zs_search_test SOURCES ZS_Search_test.cpp LIBS search)
zel_test(zelsearch_e2e_test SOURCES e2e/zelsearch_test.cpp LIBS catalogue LABEL e2e
         PROGRAMS zelsearch mkcatalogue)
zel_test(cat_time_test SOURCES catTime_test.cpp LIBS catalogue)
zel_test(cat_import_test SOURCES catImport_test.cpp LIBS mkcatalogue_lib)
zel_test(mkcatalogue_e2e_test SOURCES e2e/mkcatalogue_test.cpp LIBS catalogue LABEL e2e
         PROGRAMS mkcatalogue)
zel_test(cat_checksum_test SOURCES catChecksum_test.cpp LIBS catalogue)
