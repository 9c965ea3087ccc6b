# The map page in headless Chromium, the installation under its server and a load check, each
# against every web server an installation root is configured for (lighttpd, nginx with fcgiwrap,
# Apache), serving the build tree's programs with map data and base pictures made by the build
# tree's mkwdbtile and mkbasepics (label browser). They need node with tests/browser/node_modules
# (npm ci, run by ./zel test), chromium, the three servers and GSHHG's crude files
# (gmt-gshhg-low); a missing one fails its tests, saying what is missing.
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
set(ZEL_BROWSER_TESTS)
foreach(server lighttpd nginx apache)
  foreach(kind page server load hostile)
    add_test(NAME browser_${kind}_${server}
             COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/${kind}.test.mjs
             WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
    set_tests_properties(browser_${kind}_${server} PROPERTIES
        ENVIRONMENT "${ZEL_BROWSER_ENV};ZEL_SERVER=${server}")
    list(APPEND ZEL_BROWSER_TESTS browser_${kind}_${server})
  endforeach()
endforeach()
# What the page draws over the pictures, read from screenshots: against lighttpd alone, since it
# checks the page rather than the server.
add_test(NAME browser_pictures_lighttpd
         COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/pictures.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
set_tests_properties(browser_pictures_lighttpd PROPERTIES
    ENVIRONMENT "${ZEL_BROWSER_ENV};ZEL_SERVER=lighttpd")
list(APPEND ZEL_BROWSER_TESTS browser_pictures_lighttpd)
# The page as a data portal (layout, views, panning, touch, search panel, export): against
# lighttpd alone, like the pictures.
add_test(NAME browser_portal_lighttpd
         COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/portal.test.mjs
         WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
set_tests_properties(browser_portal_lighttpd PROPERTIES
    ENVIRONMENT "${ZEL_BROWSER_ENV};ZEL_SERVER=lighttpd")
list(APPEND ZEL_BROWSER_TESTS browser_portal_lighttpd)
# One at a time: the load check would slow the page test's server, and each starts processes.
set_tests_properties(${ZEL_BROWSER_TESTS} PROPERTIES
    LABELS browser
    RESOURCE_LOCK zel_browser_server
    TIMEOUT 300)
