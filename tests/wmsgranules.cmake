# The map service's granules layer end to end: footprints drawn where each CRS's projection puts
# them, TIME and COLLECTION, and GetFeatureInfo in its three formats with its errors.
if(NOT TARGET zelwms)
  return()
endif()
find_package(nlohmann_json REQUIRED)
zel_test(zelwms_granules_e2e_test SOURCES e2e/zelwms_granules_test.cpp
         LIBS nlohmann_json::nlohmann_json LABEL e2e PROGRAMS zelwms mkcatalogue)
# The selection a map window stands for and the outlines drawn, against the places the window
# shows, and TIME's forms.
zel_test(zw_granules_test SOURCES ZW_Granules_test.cpp LIBS wms catalogue)
