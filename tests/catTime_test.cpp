// UTC instants: the forms read, the calendar's edges, and text back.
#include "catTime.h"

#include "QV.h"

#include <gtest/gtest.h>

namespace {

TEST(CatTime, ReadsTheIsoFormsAsUtc) {
    struct Case {
        const char *text;
        long long t;
        const char *back;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0, "1970-01-01T00:00:00Z"},
        {"1970-01-01", 0, "1970-01-01T00:00:00Z"},
        {"2025-01-01T00:05", 1735689900, "2025-01-01T00:05:00Z"},
        {"2024-02-29T23:59:59", 1709251199, "2024-02-29T23:59:59Z"},
        {"2000-02-29", 951782400, "2000-02-29T00:00:00Z"},
        {"2000-03-01T00:00:00Z", 951868800, "2000-03-01T00:00:00Z"},
        {"1969-12-31T23:59:59Z", -1, "1969-12-31T23:59:59Z"},
        {"0000-01-01T00:00:00Z", -62167219200, "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", 253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases) {
        long long t = 0;
        ASSERT_EQ(catParseTime(c.text, &t), 0) << c.text << ": " << QV_Errstr;
        EXPECT_EQ(t, c.t) << c.text;
        EXPECT_EQ(catFormatTime(t), c.back);
    }
}

TEST(CatTime, RefusesWhatIsNotATime) {
    struct Case {
        const char *text, *reason;
    } cases[] = {
        {"", "not a time of the form YYYY-MM-DDTHH:MM:SSZ: "},
        {"2025-1-01", "not a time of the form YYYY-MM-DDTHH:MM:SSZ: 2025-1-01"},
        {"2025-01-01T10", "not a time of the form YYYY-MM-DDTHH:MM:SSZ: 2025-01-01T10"},
        {"2025-01-01T10:00:00.5Z",
         "not a time of the form YYYY-MM-DDTHH:MM:SSZ: 2025-01-01T10:00:00.5Z"},
        {"2025-01-01T10:00:00+02:00",
         "not a time of the form YYYY-MM-DDTHH:MM:SSZ: 2025-01-01T10:00:00+02:00"},
        {"2025-01-01 ", "not a time of the form YYYY-MM-DDTHH:MM:SSZ: 2025-01-01 "},
        {"2023-02-29", "no such time: 2023-02-29"},
        {"1900-02-29", "no such time: 1900-02-29"},
        {"2025-13-01", "no such time: 2025-13-01"},
        {"2025-04-31", "no such time: 2025-04-31"},
        {"2025-01-01T24:00", "no such time: 2025-01-01T24:00"},
        {"2025-01-01T12:60", "no such time: 2025-01-01T12:60"},
        {"2025-01-01T12:00:60", "no such time: 2025-01-01T12:00:60"},
    };
    for (const Case &c : cases) {
        long long t;
        EXPECT_EQ(catParseTime(c.text, &t), -1) << c.text;
        EXPECT_STREQ(QV_Errstr, c.reason);
    }
}

} // namespace
