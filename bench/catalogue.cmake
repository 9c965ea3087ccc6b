# The granule search against an R*Tree of bounding boxes; bench/search_timing.sh runs both.
add_executable(catrtree catrtree.cpp)
target_link_libraries(catrtree PRIVATE search)
