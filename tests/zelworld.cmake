# zelworld's request path, the blended pixel writer and the WDBTILE tile store.

# Draws the plain-mode reference scene with Debian's own shared libgd, untouched by the build.
add_executable(gdblend_reference gdblend_reference.cpp support/gd_scene.cpp)
target_include_directories(gdblend_reference PRIVATE support)
target_link_libraries(gdblend_reference PRIVATE PkgConfig::GD)

zel_test(gdblend_test SOURCES gdblend_test.cpp LIBS zelmap PROGRAMS gdblend_reference)

# The blending writer over a libgd whose drawing never calls gdImageSetPixel. Built without the
# map module and the test support library, which bring the build's usual libgd.
add_executable(gdblend_bound_test gdblend_bound_test.cpp ${CMAKE_SOURCE_DIR}/zelworld/gdblend.cpp
                                  support/child_process.cpp)
target_include_directories(gdblend_bound_test PRIVATE support ${CMAKE_SOURCE_DIR}/zelworld)
target_link_libraries(gdblend_bound_test PRIVATE QV gd_bound GTest::gtest_main)
gtest_discover_tests(gdblend_bound_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)

zel_test(wdbtile_test SOURCES wdbtile_test.cpp LIBS zelmap)
# The tile store again on its portable record tests, which x86 builds otherwise leave unused.
zel_test(wdbtile_portable_test SOURCES wdbtile_test.cpp ${PROJECT_SOURCE_DIR}/zelworld/wdbtile.cpp
         LIBS zelmap)
target_compile_definitions(wdbtile_portable_test PRIVATE WDBTILE_PORTABLE)
zel_test(worldview_test SOURCES worldview_test.cpp LIBS zelmap PROGRAMS zelworld)
zel_test(zelworld_request_test SOURCES e2e/zelworld_request_test.cpp PROGRAMS zelworld LABEL e2e)
zel_test(wdbtile_info_test SOURCES e2e/wdbtile_info_test.cpp PROGRAMS wdbtile_info LABEL e2e)
