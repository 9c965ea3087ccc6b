/*
 * Checks the string helpers: comparisons that ignore case, splitting in place, changing case, and
 * appending to plain and growable strings. Plain appended strings are released with free, growable
 * ones with their own function.
 */
#include "QV_Str.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

TEST(QV_Str, ComparisonsFollowLoweredBytes) {
    EXPECT_EQ(QV_Strequal("abc", "abc"), 1);
    EXPECT_EQ(QV_Strequal("abc", "abC"), 0);
    EXPECT_EQ(QV_Strcasecmp("TmpDir", "tmpdir"), 0);
    EXPECT_LT(QV_Strcasecmp("ABCx", "abcy"), 0);
    // The result is the difference of the first unequal bytes, here the closing 0 minus 'c'. A
    // bound beyond the end, as in the last check, changes nothing.
    EXPECT_EQ(QV_Strcasecmp("ab", "abc"), -'c');
    EXPECT_EQ(QV_Strncasecmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(QV_Strncasecmp("x", "y", 0), 0);
    EXPECT_EQ(QV_Strncasecmp("ab", "abc", 5), -'c');
}

TEST(QV_Str, SplitDropsEmptyTokensAndHonoursTheBound) {
    struct Case {
        const char *text, *seps;
        int room;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,,b", ",", 8, {"a", "b"}},
        {",,lead and  trail  ", ", ", 8, {"lead", "and", "trail"}},
        {"", ",", 8, {}},
        {"a b c d", " ", 3, {"a", "b"}}, // room for two tokens and the closing null
    };
    for (const Case &c : cases) {
        std::string buf = c.text;
        // The slots start non-null, so the loop below can stop only at a null the splitter stored.
        std::vector<char *> argv(size_t(c.room), reinterpret_cast<char *>(1));
        // The tokens point into buf, which must therefore outlive them.
        QV_Strsplit(buf.data(), c.seps, argv.data(), c.room);
        std::vector<std::string> got;
        size_t k = 0;
        for (; argv[k]; ++k)
            got.push_back(argv[k]);
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(QV_Str, CopiesAndCaseChanges) {
    char *s = QV_Stradd(nullptr, "ab");
    EXPECT_STREQ(s, "ab");
    // The result replaces s, and only this last pointer is freed.
    s = QV_Stradd(s, "cd");
    EXPECT_STREQ(s, "abcd");
    free(s);
    char mixed[] = "MiXeD-09";
    EXPECT_STREQ(QV_Strdowncase(mixed), "mixed-09");
    EXPECT_STREQ(QV_Strupcase(mixed), "MIXED-09");
}

TEST(QV_Str, GrowableString) {
    QV_Str *s = QV_StrNew(nullptr);
    EXPECT_STREQ(QV_StrBuf(s), "");
    EXPECT_EQ(QV_StrLen(s), 0);
    QV_StrCat(QV_StrCat(s, "ab"), "cd");
    EXPECT_STREQ(QV_StrBuf(s), "abcd");
    EXPECT_EQ(QV_StrLen(s), 4);
    QV_StrFree(s);
    QV_StrFree(nullptr);
}
