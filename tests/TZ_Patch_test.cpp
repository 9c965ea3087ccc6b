/*
 * Checks that the heap helpers take null and keep the contents when a block grows, and that
 * TZ_memcmp goes on past zero bytes but stops at the count.
 */
#include "TZ_Zel.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

TEST(TZ_Patch, HeapHelpers) {
    zel_free(nullptr); // ignored
    char *p = (char *)zel_realloc(nullptr, 4);
    ASSERT_NE(p, nullptr);
    memcpy(p, "abc", 4);
    p = (char *)zel_realloc(p, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abc");
    zel_free(p);
    EXPECT_EQ(TZ_TRUE, 1);
    EXPECT_EQ(TZ_FALSE, 0);
}

TEST(TZ_Patch, MemcmpOrdersBytesAsUnsigned) {
    struct Case {
        const char *a, *b;
        size_t n;
        int sign;
    } cases[] = {
        {"abc", "abd", 3, -1},  {"abd", "abc", 3, 1},   {"abc", "abd", 2, 0},    {"x", "y", 0, 0},
        {"\x80", "\x7f", 1, 1}, {"\xff", "\x01", 1, 1}, {"a\0b", "a\0c", 3, -1},
    };
    for (const Case &c : cases) {
        int r = TZ_memcmp(c.a, c.b, c.n);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b << " " << c.n;
    }
    // Exact difference, not only its sign: 200 - 10 = 190, where signed chars would give -66.
    EXPECT_EQ(TZ_memcmp("\xc8", "\x0a", 1), 0xc8 - 0x0a);
}

} // namespace
