# The granule search against an R*Tree of bounding boxes; bench/search_timing.sh runs both.
add_executable(catrtree catrtree.cpp)
target_link_libraries(catrtree PRIVATE search)

# The exact tests of footprints against selections, per call; bench/geometry_costs.sh counts
# their instructions.
add_executable(catgeometry_bench catgeometry_bench.cpp)
target_link_libraries(catgeometry_bench PRIVATE mkcatalogue_lib benchmark::benchmark)

# Footprints written as GeoJSON, 10,000 at a time, beside zelsearch's answer for the same granules.
add_executable(catgeojson_bench catgeojson_bench.cpp)
target_link_libraries(catgeojson_bench PRIVATE search mkcatalogue_lib benchmark::benchmark)
