# The STAC API read by clients we did not write (label browser): the offline validators on their
# own; then, on real servers started from an installation root as the browser tests do, every
# answer validated against the STAC 1.0.0 and STAC API schemas (ajv, stac-node-validator) on each
# server; the three servers' answers compared, stac-js, OWSLib and GDAL's ogrinfo reading the API
# on lighttpd; and numberMatched against zelsearch's total on SQLite and PostgreSQL. They need
# node with tests/browser/node_modules (npm ci, run by ./zel test), Debian's python3 with
# python3-owslib and gdal-bin (test_pkgs in ./zel); a missing one fails its test, saying so.
find_program(ZEL_NODE node)
if(NOT ZEL_NODE)
  message(STATUS "node not found: the STAC client tests are not registered")
  return()
endif()
set(ZEL_STAC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/browser)

add_test(NAME stac_schemas COMMAND ${ZEL_NODE} --test ${ZEL_STAC_DIR}/stac_schemas.test.mjs
         WORKING_DIRECTORY ${ZEL_STAC_DIR})
set_tests_properties(stac_schemas PROPERTIES LABELS browser TIMEOUT 60)

if(NOT (TARGET zelstac AND DEFINED ZEL_BROWSER_ENV))
  message(STATUS "zelstac or the browser tests' programs not built: the STAC server tests are "
                 "not registered")
  return()
endif()
# Debian's interpreter, which holds python3-owslib, whatever python3 comes first on PATH.
find_program(ZEL_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(ZEL_STAC_ENV ${ZEL_BROWSER_ENV} ZELSTAC_BIN=$<TARGET_FILE:zelstac>
    ZEL_DEBIAN_PYTHON=${ZEL_DEBIAN_PYTHON})
set(ZEL_STAC_TESTS)
# Every answer on each server; the clients, which need the three servers' answers to be the same,
# and the counts, which depend on the catalogue rather than the server, once.
foreach(server lighttpd nginx apache)
  list(APPEND ZEL_STAC_TESTS stac_api_${server})
  add_test(NAME stac_api_${server} COMMAND ${ZEL_NODE} --test ${ZEL_STAC_DIR}/stac.test.mjs
           WORKING_DIRECTORY ${ZEL_STAC_DIR})
  set_tests_properties(stac_api_${server} PROPERTIES
      ENVIRONMENT "${ZEL_STAC_ENV};ZEL_SERVER=${server}")
endforeach()
foreach(kind clients counts)
  list(APPEND ZEL_STAC_TESTS stac_${kind})
  add_test(NAME stac_${kind} COMMAND ${ZEL_NODE} --test ${ZEL_STAC_DIR}/stac_${kind}.test.mjs
           WORKING_DIRECTORY ${ZEL_STAC_DIR})
  set_tests_properties(stac_${kind} PROPERTIES ENVIRONMENT "${ZEL_STAC_ENV}")
endforeach()
# One at a time with the browser tests, whose load check a second server would slow.
set_tests_properties(${ZEL_STAC_TESTS} PROPERTIES
    LABELS browser
    RESOURCE_LOCK zel_browser_server
    TIMEOUT 300)
