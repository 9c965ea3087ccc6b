# The map page in headless Chromium and a load check, both against a real lighttpd serving the
# build tree's programs with map data and base pictures made by the build tree's mkwdbtile and
# mkbasepics (label browser). They need node with tests/browser/node_modules (npm ci, run by
# ./zel test), chromium, lighttpd and GSHHG's crude files (gmt-gshhg-low); the test programs say
# plainly what is missing.
find_program(ZEL_NODE node)
set(ZEL_BROWSER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/browser)

if(NOT ZEL_NODE)
  message(STATUS "node not found: the browser tests are not registered")
  return()
endif()

# The position arithmetic of the page needs only node.
add_test(NAME browser_geo COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/geo.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
set_tests_properties(browser_geo PROPERTIES LABELS browser TIMEOUT 60)

if(NOT (TARGET zelworld AND TARGET zelglobe AND TARGET zelflat AND TARGET zelsearch
        AND TARGET mkwdbtile AND TARGET mkbasepics AND TARGET mkcatalogue))
  message(STATUS "zelworld, zelglobe, zelflat, zelsearch, mkwdbtile, mkbasepics or mkcatalogue "
                 "not built: the page and load tests are not registered")
  return()
endif()

set(ZEL_BROWSER_ENV
    ZELWORLD_BIN=$<TARGET_FILE:zelworld>
    ZELGLOBE_BIN=$<TARGET_FILE:zelglobe>
    ZELFLAT_BIN=$<TARGET_FILE:zelflat>
    ZELSEARCH_BIN=$<TARGET_FILE:zelsearch>
    MKCATALOGUE_BIN=$<TARGET_FILE:mkcatalogue>
    MKWDBTILE_BIN=$<TARGET_FILE:mkwdbtile>
    MKBASEPICS_BIN=$<TARGET_FILE:mkbasepics>)
add_test(NAME browser_page COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/page.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
add_test(NAME browser_server COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/server.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
add_test(NAME browser_load COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/load.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
# One at a time: the load check would slow the page test's server, and each starts processes.
set_tests_properties(browser_page browser_server browser_load PROPERTIES
    LABELS browser
    ENVIRONMENT "${ZEL_BROWSER_ENV}"
    RESOURCE_LOCK zel_browser_server
    TIMEOUT 300)
