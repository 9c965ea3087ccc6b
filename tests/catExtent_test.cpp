// Collection extents: the box of whole degrees that the footprints' bounds reach, across 180
// degrees where the widest gap lies elsewhere, the same whatever order the granules come in, and
// the settings' text read back as written or refused.
#include "catExtent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Bounds are folded one at a time into a vector of running totals indexed by collection number,
// and a box is derived from a total only when asked for. The first test feeds each set of bounds
// forwards and backwards and expects one answer. The second turns the totals into text and parses
// them back, so what a total holds must survive the trip exactly, including the entry of a
// collection that received nothing.
TEST(CatExtent, BoxHoldsTheBoundsLeavingOutTheWidestGap) {
    struct Case {
        const char *what;
        std::vector<CatBox> bounds; // w, width, s, n
        // West edge and width rather than east, so a box can run past 180. Bounds at 150..160 and
        // -170..-160 leave gaps of 30 and 310 degrees; dropping the 310 gives west 150, width 50.
        CatBox box;
    } cases[] = {
        {"one box", {{-10, 20, 0, 5}}, {-10, 20, 0, 5}},
        {"a fraction rounded outwards", {{-10.5, 0.25, -1, 1}}, {-11, 1, -1, 1}},
        {"a meridian line", {{10, 0, 0, 5}}, {10, 1, 0, 5}},
        {"two boxes either side of 180", {{-170, 10, 0, 1}, {150, 10, -2, 0}}, {150, 50, -2, 1}},
        {"two boxes, the gap across 180", {{-170, 10, 0, 1}, {-100, 10, -2, 0}}, {-170, 80, -2, 1}},
        {"two boxes beside 180, the gap between them elsewhere",
         {{150, 5, 0, 5}, {160, 30, -5, 5}},
         {150, 40, -5, 5}},
        {"one box across 180", {{178, 4, 0, 1}}, {178, 4, 0, 1}},
        {"every longitude", {{-180, 360, 80, 90}, {0, 1, -10, -9}}, {-180, 360, -10, 90}},
        {"nearly every longitude", {{-180, 359.5, 0, 1}}, {-180, 360, 0, 1}},
    };
    for (const Case &c : cases) {
        for (bool reversed : {false, true}) {
            std::vector<CatBox> bounds = c.bounds;
            if (reversed)
                std::reverse(bounds.begin(), bounds.end());
            std::vector<CatExtent> extents;
            // Times follow k, not the box, so both orders must end with start 100 and end 200 +
            // size - 1.
            for (size_t k = 0; k < bounds.size(); ++k)
                catExtentAdd(&extents, 1, 100 + (long long)k, 200 + (long long)k, bounds[k]);
            // Adding only to collection 1 still creates entry 0, which must stay at count 0.
            ASSERT_EQ(extents.size(), 2u) << c.what;
            EXPECT_EQ(extents[0].count, 0) << c.what;
            EXPECT_EQ(extents[1].count, (long long)bounds.size()) << c.what;
            EXPECT_EQ(extents[1].start, 100) << c.what;
            EXPECT_EQ(extents[1].end, 200 + (long long)bounds.size() - 1) << c.what;
            CatBox b = catExtentBox(extents[1]);
            EXPECT_EQ(b.w, c.box.w) << c.what;
            EXPECT_EQ(b.width, c.box.width) << c.what;
            EXPECT_EQ(b.s, c.box.s) << c.what;
            EXPECT_EQ(b.n, c.box.n) << c.what;
        }
    }
    // An extent with no granules yields the whole globe, not an empty box.
    CatBox none = catExtentBox(CatExtent());
    EXPECT_EQ(none.width, 360);
    EXPECT_EQ(none.s, -90);
    EXPECT_EQ(none.n, 90);
}

TEST(CatExtent, SettingsTextIsReadBackOrRefused) {
    std::vector<CatExtent> extents;
    catExtentAdd(&extents, 0, -5, 7, {170, 20, -1.25, 3.5});
    // Skipping collection 1 leaves an empty entry between two filled ones, which the text must
    // keep for index 2 to stay in place.
    catExtentAdd(&extents, 2, 1700000000, 1700000300, {-40, 10, 20, 30});
    std::vector<CatExtent> back;
    ASSERT_EQ(catExtentsParse(catExtentsText(extents), &back), 0);
    ASSERT_EQ(back.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(back[k].count, extents[k].count);
        EXPECT_EQ(back[k].start, extents[k].start);
        EXPECT_EQ(back[k].end, extents[k].end);
        EXPECT_EQ(back[k].s, extents[k].s);
        EXPECT_EQ(back[k].n, extents[k].n);
        EXPECT_EQ(back[k].degrees, extents[k].degrees);
    }
    // Empty text is valid and means no extents; it also clears the three entries left in back.
    EXPECT_EQ(catExtentsParse("", &back), 0);
    EXPECT_TRUE(back.empty());
    std::string good = catExtentsText({extents[0]});
    // The last field is borrowed from good text, so each of the last three cases has one wrong
    // value: start 5 after end 4, south 2 above north 1, count -1.
    for (std::string bad : {std::string("1 2"), good.substr(0, good.size() - 1),
                            "1 5 4 0 1 " + good.substr(good.rfind(' ') + 1),
                            "1 4 5 2 1 " + good.substr(good.rfind(' ') + 1),
                            "-1 4 5 0 1 " + good.substr(good.rfind(' ') + 1)}) {
        EXPECT_EQ(catExtentsParse(bad, &back), -1) << bad;
        EXPECT_TRUE(back.empty()) << bad;
    }
}

} // namespace
