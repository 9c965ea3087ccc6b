#include "ZS_Search.h"

#include "QV.h"
#include "qv_setup.h"

#include <gtest/gtest.h>

#include <string>

class ZSSearch : public QVSetup {};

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
