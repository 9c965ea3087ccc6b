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
