# zelworld's request path, the blended pixel writer and the WDBTILE tile store.

# Draws the plain-mode reference scene with libgd alone.
add_executable(gdblend_reference gdblend_reference.cpp)
target_link_libraries(gdblend_reference PRIVATE zeltest_support)

zel_test(gdblend_test SOURCES gdblend_test.cpp LIBS zelmap PROGRAMS gdblend_reference)

# Keeps gdImageSetPixel out of the dynamic symbol table, so libgd cannot reach the hook.
zel_test(gdblend_hidden_test SOURCES gdblend_hidden_test.cpp LIBS zelmap)
target_link_options(gdblend_hidden_test PRIVATE
                    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/gdblend_hidden.map)

zel_test(wdbtile_test SOURCES wdbtile_test.cpp LIBS zelmap)
zel_test(worldview_test SOURCES worldview_test.cpp LIBS zelmap)
zel_test(zelworld_request_test SOURCES e2e/zelworld_request_test.cpp PROGRAMS zelworld LABEL e2e)
zel_test(wdbtile_info_test SOURCES e2e/wdbtile_info_test.cpp PROGRAMS wdbtile_info LABEL e2e)
