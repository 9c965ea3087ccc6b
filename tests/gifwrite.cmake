# The GIF encoder, decoded by libgd, giflib and Pillow.
zel_test(gifwrite_test SOURCES gifwrite_test.cpp LIBS gifwrite)
target_compile_definitions(gifwrite_test PRIVATE
                           ZEL_PILLOW_DECODE="${CMAKE_CURRENT_SOURCE_DIR}/support/pillow_decode.py")

# The same samples decoded by Chromium (label browser, like the page's tests, and with their
# needs: node with tests/browser/node_modules and chromium).
add_executable(gifwrite_samples gifwrite_samples.cpp)
target_link_libraries(gifwrite_samples PRIVATE gifwrite zeltest_support)
find_program(ZEL_NODE node)
if(ZEL_NODE)
  add_test(NAME gifwrite_chromium
           COMMAND ${ZEL_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/gifwrite_chromium.test.mjs
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(gifwrite_chromium PROPERTIES
      LABELS browser
      ENVIRONMENT GIFWRITE_SAMPLES_BIN=$<TARGET_FILE:gifwrite_samples>
      TIMEOUT 120)
endif()
