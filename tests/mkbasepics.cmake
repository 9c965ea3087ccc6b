# mkbasepics: placement on the base pictures, shoreline polygons rebuilt from GSHHG's pieces,
# land filling, the drawing of the pictures, and the tool on the GSHHG files installed on the
# machine with zelflat and zelglobe placing marks on its pictures (skipped without those files).
if(TARGET mkbasepics_lib)
  zel_test(baseplace_test SOURCES baseplace_test.cpp LIBS mkbasepics_lib)
  zel_test(shorerings_test SOURCES shorerings_test.cpp LIBS mkbasepics_lib)
  zel_test(landfill_test SOURCES landfill_test.cpp LIBS mkbasepics_lib)
  zel_test(basepics_test SOURCES basepics_test.cpp LIBS mkbasepics_lib)
  zel_test(mkbasepics_e2e_test SOURCES e2e/mkbasepics_test.cpp LIBS mkbasepics_lib LABEL e2e
           PROGRAMS mkbasepics mkwdbtile zelflat zelglobe)
endif()
