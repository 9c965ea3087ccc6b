# zelwms, the map service, end to end: the capabilities parsed, the exception codes of bad
# requests and the three exception formats, GetMap's pictures decoded (PNG by libgd's reader),
# the CRSs' axis orders and units, the picture limit, the keeping headers and a broken
# installation's report. The capabilities and reports are read with libxml2.
if(NOT TARGET zelwms)
  return()
endif()
find_package(LibXml2 REQUIRED)
zel_test(zelwms_e2e_test SOURCES e2e/zelwms_test.cpp LIBS wms LibXml2::LibXml2 LABEL e2e
         PROGRAMS zelwms mkcatalogue)
# libgd's PNG reader decodes the service's PNGs, an encoder of its own: libpng after libgd on the
# link line.
find_library(ZEL_LIBPNG_STATIC NAMES libpng16.a libpng.a REQUIRED)
target_link_libraries(zelwms_e2e_test PRIVATE gd ${ZEL_LIBPNG_STATIC} ${ZEL_LIBZ_STATIC})
zel_test(zw_png_test SOURCES ZW_Png_test.cpp LIBS wms)
target_link_libraries(zw_png_test PRIVATE gd ${ZEL_LIBPNG_STATIC} ${ZEL_LIBZ_STATIC})
