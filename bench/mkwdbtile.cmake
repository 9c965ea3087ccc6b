# mkwdbtile's stages on the installed GSHHG files: reading, building the polylines, the bytes.
if(TARGET mkwdbtile_lib)
  zel_bench(mkwdbtile_bench SOURCES mkwdbtile_bench.cpp LIBS mkwdbtile_lib)
endif()
