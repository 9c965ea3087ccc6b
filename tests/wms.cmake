# The map service read by clients we did not write (label browser), on real servers started from
# an installation root as the browser tests do: GDAL's WMS driver, Debian's OWSLib and MapProxy as
# the tile cache in front of it (wms_clients), and OpenLayers in Chromium showing the base map
# with the granules over it and listing the granules under a click (wms_openlayers). They need
# gdal-bin and python3-owslib (test_pkgs in ./zel), mapproxy and gunicorn (serve_pkgs), node with
# tests/browser/node_modules (npm ci, run by ./zel test) and chromium; a missing one fails its
# test, saying so.
if(NOT (TARGET zelwms AND DEFINED ZEL_BROWSER_ENV))
  message(STATUS "zelwms or the browser tests' programs not built: the map service's client "
                 "tests are not registered")
  return()
endif()
find_program(ZEL_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(ZEL_WMS_ENV ${ZEL_BROWSER_ENV} ZELWMS_BIN=$<TARGET_FILE:zelwms>
    ZEL_DEBIAN_PYTHON=${ZEL_DEBIAN_PYTHON})
set(ZEL_WMS_TESTS)
foreach(kind clients openlayers)
  list(APPEND ZEL_WMS_TESTS wms_${kind})
  add_test(NAME wms_${kind} COMMAND ${ZEL_NODE} --test ${ZEL_BROWSER_DIR}/wms_${kind}.test.mjs
           WORKING_DIRECTORY ${ZEL_BROWSER_DIR})
  set_tests_properties(wms_${kind} PROPERTIES ENVIRONMENT "${ZEL_WMS_ENV};ZEL_SERVER=lighttpd")
endforeach()
# One at a time with the browser tests, whose load check a second server would slow.
set_tests_properties(${ZEL_WMS_TESTS} PROPERTIES
    LABELS browser
    RESOURCE_LOCK zel_browser_server
    TIMEOUT 300)
