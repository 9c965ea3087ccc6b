# mkwdbtile: GSHHG reading, detail levels, building the WDBTILE file, and the tool on the GSHHG
# files installed on the machine (skipped when they are absent), loaded by zelworld's tile store.
if(TARGET mkwdbtile_lib)
  zel_test(gshhg_test SOURCES gshhg_test.cpp LIBS mkwdbtile_lib)
  zel_test(simplify_test SOURCES simplify_test.cpp LIBS mkwdbtile_lib)
  zel_test(wdbbuild_test SOURCES wdbbuild_test.cpp mkwdbtile_reader.cpp LIBS mkwdbtile_lib)
  if(TARGET zelmap)
    zel_test(mkwdbtile_test SOURCES mkwdbtile_test.cpp mkwdbtile_reader.cpp LIBS zelmap
             PROGRAMS mkwdbtile LABEL e2e)
    zel_test(zelworld_filled_test SOURCES e2e/zelworld_filled_test.cpp LIBS zelmap
             PROGRAMS mkwdbtile zelworld LABEL e2e)
  endif()
endif()
