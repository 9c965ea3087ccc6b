// The blending writer in a program whose libgd draws without calling gdImageSetPixel, as a library
// bound to its own writer does: libgd's drawing cannot reach the hook, and the first switch to
// blending must refuse to go on rather than draw plain maps.
#include "gdblend.h"

#include "child_process.h"

#include <gtest/gtest.h>

TEST(GdBlendHook, SwitchingToBlendingDiesWhenTheHookIsNotLive) {
    ChildResult r = runInChild([] { gdSetMode(2, 128); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "QV_Die: blending unavailable: the image library draws without this "
                     "program's gdImageSetPixel\n");
    EXPECT_EQ(gdCurrent.writemode, 1);
}
