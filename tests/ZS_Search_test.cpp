#include "ZS_Search.h"

#include "QV.h"
#include "cgi_runner.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

// Each case gets its own installation root and a clean library state.
class ZSSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QV_INSTALL_ROOT", root.path().c_str(), 1);
        QV_Reset();
    }
    void TearDown() override {
        unsetenv("QV_INSTALL_ROOT");
        QV_Reset();
    }
    TempRoot root;
};

// Both catalogue settings may be left out: finding the catalogue then records no error, which a
// later failure page would show in place of its own.
TEST_F(ZSSearch, TheCatalogueSettingsAreOptional) {
    struct Case {
        const char *setup;
        std::string target;
    } cases[] = {
        {"", root.path() + "/data/catalogue.sqlite"},
        {"CatalogueFile /srv/cat.sqlite\n", "/srv/cat.sqlite"},
        {"CatalogueFile /srv/cat.sqlite\nCatalogueDSN dbname=granules\n", "dbname=granules"},
    };
    for (const Case &c : cases) {
        QV_Reset();
        root.writeSetup(std::string("TopDir ") + root.path() + "\n" + c.setup);
        ASSERT_EQ(QV_Init(), 0);
        EXPECT_EQ(ZS_CatalogueTarget(), c.target) << c.setup;
        EXPECT_STREQ(QV_Errstr, "") << c.setup;
    }
}
