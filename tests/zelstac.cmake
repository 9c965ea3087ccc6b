# zelstac, the STAC API, end to end: every resource, the bad parameters' 400 bodies, a broken
# installation's 500, and paging to the end against zelsearch's list on SQLite and PostgreSQL.
find_package(nlohmann_json REQUIRED)
zel_test(zelstac_e2e_test SOURCES e2e/zelstac_test.cpp LIBS nlohmann_json::nlohmann_json
         LABEL e2e PROGRAMS zelstac zelsearch mkcatalogue)
zel_test(cat_extent_test SOURCES catExtent_test.cpp LIBS catalogue)
