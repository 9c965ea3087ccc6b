// Number reading of request values, as the standard scanner reads them, with the numbers that
// have no pixel position counted as unread.
#include "QVM_Scan.h"

#include <gtest/gtest.h>

namespace {

TEST(QVMScan, DoubleLists) {
    struct Case {
        const char *text;
        int n, read;
        double first, second;
    };
    const Case cases[] = {
        {"10,20", 2, 2, 10, 20},  {"  -1.5e1,+2", 2, 2, -15, 2},
        {"10, 20", 2, 2, 10, 20},                        // the number skips its leading white space
        {"10 ,20", 2, 1, 10, 0},                         // the comma must follow at once
        {"10 20", 2, 1, 10, 0},   {"12px", 1, 1, 12, 0}, // text after the number is ignored
        {"1,2,3", 2, 2, 1, 2},    {"abc", 1, 0, 0, 0},
        {"", 1, 0, 0, 0},         {"nan,1", 2, 0, 0, 0},
        {"1,inf", 2, 1, 1, 0},    {"1e999", 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double v[2] = {0, 0};
        EXPECT_EQ(QVM_ScanDoubles(c.text, v, c.n), c.read);
        if (c.read > 0) {
            EXPECT_EQ(v[0], c.first);
        }
        if (c.read > 1) {
            EXPECT_EQ(v[1], c.second);
        }
    }
}

TEST(QVMScan, Integers) {
    struct Case {
        const char *text;
        int ok, value;
    };
    const Case cases[] = {
        {"500", 1, 500},      {"500px", 1, 500}, {" -7", 1, -7}, {"2147483647", 1, 2147483647},
        {"2147483648", 0, 0}, {"x1", 0, 0},      {"1.9", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int v = 0;
        EXPECT_EQ(QVM_ScanInt(c.text, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

} // namespace
