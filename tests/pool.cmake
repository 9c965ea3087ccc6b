# An installation reading its catalogue from PostgreSQL through its connection pool, under
# lighttpd, the one server that runs a search program for every request it has at once (label
# browser; set up as browser.cmake sets up the page tests, which it needs registered).
if(NOT DEFINED ZEL_BROWSER_TESTS)
  return()
endif()
add_test(NAME browser_pool_lighttpd COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/pool.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
set_tests_properties(browser_pool_lighttpd PROPERTIES
    ENVIRONMENT "${ZEL_BROWSER_ENV};ZEL_SERVER=lighttpd"
    LABELS browser
    RESOURCE_LOCK zel_browser_server
    TIMEOUT 300)
