# The catalogue store's backends as the programs meet them: which texts name a server, and a
# PostgreSQL server that cannot be reached or falls silent.
zel_test(cat_store_test SOURCES catStore_test.cpp LIBS catalogue)
