zel_test(qv_str_test SOURCES QV_Str_test.cpp LIBS QV)
zel_test(qv_hasht_test SOURCES QV_Hasht_test.cpp LIBS QV)
zel_test(qv_test SOURCES QV_test.cpp LIBS QV)
zel_test(qv_cgi_test SOURCES QV_Cgi_test.cpp LIBS QV)
