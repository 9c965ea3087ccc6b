zel_test(qv_str_test SOURCES QV_Str_test.cpp LIBS QV)
zel_test(qv_hasht_test SOURCES QV_Hasht_test.cpp LIBS QV)
