/*
 * Checks the text forms of trixel names and of coordinate lists. sqtInput turns a base face, a
 * colon and a path into a record and returns flags for what it had to change; sqtOutput writes the
 * record back, and the longest name must survive both. sqtPath reads latitude and longitude pairs
 * and is called twice per case, first with null arrays to count the pairs and then to store them.
 */
#include "sqtInOut.h"
#include "sqt_names.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Flag 1 stands for a character skipped in the base face, 2 for a path cut at 31 digits, 4 for a
// skipped path character outside 1 to 4, and 8 for a base face moved into 1 to 20. They combine:
// "x:9" skips the x, skips the 9 and turns face 0 into 1, which gives 13.
TEST(SqtInOut, InputReadsTheCompactFormAndFlagsWhatItSkips) {
    std::string forty(40, '3');
    struct Case {
        std::string text;
        std::string name;
        int flags;
    } cases[] = {
        {"12:1234", "12:1234", 0},
        {"7:", "7:", 0},
        {"7", "7:", 0}, // no colon: all of it is the base face
        {"25:12", "20:12", 8},
        {"0:4", "1:4", 8},
        {"", "1:", 8},
        {"3:125", "3:12", 4},
        {"a3:1", "3:1", 1},
        {"-3:1", "3:1", 1},
        {"3:1:2", "3:12", 4},
        {"99999:1", "1:1", 8}, // 16-bit: wraps to -31073
        {"65539:1", "3:1", 0}, // the base face is 16-bit arithmetic
        {"4:" + forty, "4:" + std::string(31, '3'), 2},
        {"4:" + forty + "x", "4:" + std::string(31, '3'), 2}, // nothing read after
        {"x:9", "1:", 1 | 4 | 8},
    };
    for (const Case &c : cases) {
        Sqt_Trixel t;
        // With every byte set to 'z' first, a missing terminator or a stray write to the centre
        // shows up.
        memset(&t, 'z', sizeof t);
        EXPECT_EQ(sqtInput(c.text.c_str(), &t), c.flags) << c.text;
        EXPECT_EQ(nameOf(t), c.name) << c.text;
        EXPECT_EQ(t.string[t.len], '\0');
        std::string untouched(sizeof t.center, 'z');
        EXPECT_EQ(memcmp(t.center, untouched.data(), sizeof t.center), 0) << "centre written";
    }
}

TEST(SqtInOut, OutputWritesTheCompactForm) {
    struct Case {
        int inum;
        const char *path;
        int len;
        const char *text;
    } cases[] = {
        {9, "44", 2, "9:44"},
        {20, "", 0, "20:"},
        {12, "1234", 3, "12:123"},
    };
    for (const Case &c : cases) {
        Sqt_Trixel t = {};
        t.inum = (mi_smallint)c.inum;
        // len and not the terminator decides how much of the path is written: with len 3, "1234"
        // comes out as "123".
        t.len = (mi_smallint)c.len;
        strcpy(t.string, c.path);
        char out[35];
        sqtOutput(&t, out);
        EXPECT_STREQ(out, c.text);
    }
    Sqt_Trixel t = {}, back = {};
    t.inum = 20;
    t.len = 31;
    memset(t.string, '4', 31);
    // Two face digits, the colon, 31 path digits and the terminator fill the 35 bytes exactly.
    char out[35];
    sqtOutput(&t, out);
    EXPECT_EQ(strlen(out), 34u);
    EXPECT_EQ(sqtInput(out, &back), 0);
    EXPECT_EQ(nameOf(back), nameOf(t));
}

// A text that fails can still leave numbers behind: "(1, 2, 3)" puts 3 into the second latitude
// but returns 16 and counts one pair, and "(1e2, 3)" stores 100 and counts none.
TEST(SqtInOut, PathCountsAndStoresCoordinatePairs) {
    struct Case {
        const char *text;
        int result, pairs;
        std::vector<double> lats, lons;
    } cases[] = {
        {"(1, 2, 3, 4)", 0, 2, {1, 3}, {2, 4}},
        {"(10.5, -20, 11, -21.25)", 0, 2, {10.5, 11}, {-20, -21.25}},
        {"(1, 2, 3)", 16, 1, {1, 3}, {2}},
        {"(1, 2,)", 16, 1, {1}, {2}},
        {"", 16, 0, {}, {}},
        {"(1e2, 3)", 16, 0, {100}, {}},
        {"(+1, 2)", 16, 0, {}, {}},
        {"(1 2, 3)", 0, 1, {2}, {3}}, // no comma: the second number takes the slot
        // Groups read as one list; a comma outside them does not count.
        {"(1, 2,)(3, 4)", 0, 2, {1, 3}, {2, 4}},
        {"(1, 2), (3, 4)", 16, 2, {1, -999, 4}, {2, 3}}, // 3 is a longitude, 4 starts pair 2
        {"x (5, 6) y", 0, 1, {5}, {6}},
        {"(1, 2 )", 0, 1, {1}, {2}},
        {"( 7, 8)", 0, 1, {7}, {8}}, // read twice after the blank: only repeats the store
        {"(inf, 2)", 16, 0, {}, {}},
        {"(1, nan)", 16, 0, {1}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int count = 0;
        EXPECT_EQ(sqtPath(c.text, nullptr, nullptr, &count), c.result);
        EXPECT_EQ(count, c.pairs);
        // -999 marks a slot that was not written, so the slot after the last expected value
        // reveals a store too many.
        std::vector<double> lats(8, -999), lons(8, -999);
        // With arrays given, the last argument is their capacity in pairs and keeps its value;
        // with null arrays it receives the count.
        int capacity = 8;
        EXPECT_EQ(sqtPath(c.text, lats.data(), lons.data(), &capacity), c.result);
        EXPECT_EQ(capacity, 8);
        for (size_t i = 0; i < c.lats.size(); ++i)
            EXPECT_EQ(lats[i], c.lats[i]) << i;
        for (size_t i = 0; i < c.lons.size(); ++i)
            EXPECT_EQ(lons[i], c.lons[i]) << i;
        EXPECT_EQ(lats[c.lats.size()], -999);
        EXPECT_EQ(lons[c.lons.size()], -999);
    }
}

TEST(SqtInOut, PathStoresNoMoreThanItsCapacity) {
    double lats[3] = {-1, -1, -1}, lons[3] = {-1, -1, -1};
    int capacity = 2;
    // The third pair is dropped and the result is still 0, so a caller learns that the arrays were
    // too short only from a counting call.
    EXPECT_EQ(sqtPath("(1, 2, 3, 4, 5, 6)", lats, lons, &capacity), 0);
    EXPECT_EQ(capacity, 2);
    EXPECT_EQ(lats[1], 3);
    EXPECT_EQ(lons[1], 4);
    EXPECT_EQ(lats[2], -1);
    EXPECT_EQ(lons[2], -1);
    // A blank before a longitude that follows no comma reads it into two pairs.
    int count = 0;
    EXPECT_EQ(sqtPath("(1, 2)( 3)", nullptr, nullptr, &count), 0);
    EXPECT_EQ(count, 3);
}

} // namespace
