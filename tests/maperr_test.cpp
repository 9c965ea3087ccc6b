// The map module's error helpers: errOut records without dying, debug does nothing, fatal ends
// the process through QV_Die with its formatted message.
#include "maperr.h"

#include "QV.h"
#include "child_process.h"

#include <gtest/gtest.h>

TEST(MapErr, RecordDieAndTrace) {
    errOut(3, "tile trouble", "unused");
    EXPECT_EQ(QV_Errno, 0);
    EXPECT_STREQ(QV_Errstr, "tile trouble");
    debug("nothing %d", 1);
    EXPECT_STREQ(QV_Errstr, "tile trouble");

    ChildResult r = runInChild([] {
        QV_Err(0, "earlier");
        fatal("map %s at %d", "x", 7);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "QV_Die: map x at 7\n");
}
