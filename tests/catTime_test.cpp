// UTC instants: the forms read, the calendar's edges, and text back.
#include "catTime.h"

#include "QV.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <string>

namespace {

// The calendar test of catParseTime and catFormatTime: a text is read to seconds since 1970, then
// the number is written back. A date alone, or one without seconds or Z, comes back in full, so
// 2025-01-01T00:05 reads as 1735689600 + 300 = 1735689900 and returns as 2025-01-01T00:05:00Z. The
// two rows of 2000 are 86400 seconds apart, which holds only if 29 February was the last day of
// that month.
TEST(CatTime, ReadsTheIsoFormsAsUtc) {
    struct Case {
        const char *text;
        long long t;
        // The full form expected from catFormatTime, which differs from text where the input left
        // out the time, the seconds or the Z.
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
        // A refused text ends the test here, with the parser's reason from QV_Errstr, since t
        // would then hold no result to compare.
        ASSERT_EQ(catParseTime(c.text, &t), 0) << c.text << ": " << QV_Errstr;
        EXPECT_EQ(t, c.t) << c.text;
        EXPECT_EQ(catFormatTime(t), c.back);
    }
}

// Every instant a number can hold is written as a date, the earliest and latest included (their
// dates from a calendar that shifts them by whole 400-year eras into its range).
TEST(CatTime, WritesEveryInstantAsADate) {
    // The negative rows need division that rounds down: -86401 is day -2 and second 86399, hence
    // 23:59:59 on 30 December, where truncation would give day -1 and a negative second.
    // CAT_TIME_MIN and CAT_TIME_MAX lie one day outside the years 0000 to 9999. A year below zero
    // counts its sign in the four places (-001), and a longer year is written whole.
    struct Case {
        long long t;
        const char *text;
    } cases[] = {
        {LLONG_MIN, "-292277022657-01-27T08:29:52Z"},
        {LLONG_MIN + 1, "-292277022657-01-27T08:29:53Z"},
        {LLONG_MAX, "292277026596-12-04T15:30:07Z"},
        {CAT_TIME_MIN, "-001-12-31T00:00:00Z"},
        {CAT_TIME_MAX, "10000-01-01T23:59:59Z"},
        {-62167219201, "-001-12-31T23:59:59Z"},
        {-86401, "1969-12-30T23:59:59Z"},
        {-86400, "1969-12-31T00:00:00Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catFormatTime(c.t), c.text) << c.t;
}

// Two kinds of refusal are told apart: a text of the wrong shape, and one of the right shape whose
// numbers name no day or time. Fractions and offsets are wrong shapes here, though catParseRfc3339
// reads them. 1900-02-29 fails because a century year is a leap year only when 400 divides it, as
// it does 2000.
TEST(CatTime, RefusesWhatIsNotATime) {
    struct Case {
        // The whole message, which ends with the refused text itself; for the empty text it
        // therefore stops after the colon and space.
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
        // Left unset because nothing reads it: the test looks at the return value and the message.
        long long t;
        EXPECT_EQ(catParseTime(c.text, &t), -1) << c.text;
        EXPECT_STREQ(QV_Errstr, c.reason);
    }
}

// Each text with the second it floors to and the one it ceils to; from 2025-01-01T00:00:00Z =
// 1735689600 and 2017-01-01T00:00:00Z = 1483228800, the day after a leap second.
TEST(CatTime, ReadsRfc3339DateTimesRoundedEachWay) {
    struct Case {
        const char *text;
        // The two differ when the text has a fraction above zero or a leap second.
        // 1969-12-31T23:59:59.25Z is -0.75, so it floors to -1 and ceils to 0. An offset is
        // subtracted first: 02:00:00+02:00 is midnight UTC. 23:59:60 has no number of its own and
        // lies between 1483228799 and 1483228800, even without a fraction. Offsets and ceiling may
        // carry a result past the years 0000 to 9999.
        long long floor, ceil;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0},
        {"1970-01-01t00:00:00z", 0, 0},
        {"2025-01-01T00:00:00.5Z", 1735689600, 1735689601},
        {"2025-01-01T00:00:00.000Z", 1735689600, 1735689600},
        {"2025-01-01T00:00:00.0000000000001Z", 1735689600, 1735689601},
        {"2025-01-01T02:00:00+02:00", 1735689600, 1735689600},
        {"2024-12-31T22:30:00-01:30", 1735689600, 1735689600},
        {"2025-01-01T00:00:00-00:00", 1735689600, 1735689600},
        {"2025-01-01T01:00:00.25+01:00", 1735689600, 1735689601},
        {"1969-12-31T23:59:59.25Z", -1, 0},
        {"2016-12-31T23:59:60Z", 1483228799, 1483228800},
        {"2016-12-31T23:59:60.999Z", 1483228799, 1483228800},
        {"2017-01-01T05:29:60+05:30", 1483228799, 1483228800},
        {"0000-01-01T00:00:00Z", -62167219200, -62167219200},
        {"0000-01-01T00:30:00+01:00", -62167221000, -62167221000},
        {"9999-12-31T23:59:59.999Z", 253402300799, 253402300800},
        {"9999-12-31T23:00:00-01:00", 253402300800, 253402300800},
    };
    for (const Case &c : cases) {
        long long lo = 0, hi = 0;
        ASSERT_EQ(catParseRfc3339(c.text, CAT_TIME_FLOOR, &lo), 0) << c.text << ": " << QV_Errstr;
        ASSERT_EQ(catParseRfc3339(c.text, CAT_TIME_CEIL, &hi), 0) << c.text << ": " << QV_Errstr;
        EXPECT_EQ(lo, c.floor) << c.text;
        EXPECT_EQ(hi, c.ceil) << c.text;
    }
}

// The message must name the part that fails. A date alone, which catParseTime takes, is refused
// here. The leap second is judged after the offset is applied: 23:59:60+01:00 is 22:59:60 UTC and
// is refused, while the test above accepts 05:29:60+05:30, which is 23:59:60 UTC.
TEST(CatTime, Rfc3339RefusalsNameWhatIsWrong) {
    struct Case {
        const char *text, *what;
    } cases[] = {
        {"", "the date is not YYYY-MM-DD"},
        {"+2025-01-01T00:00:00Z", "the date is not YYYY-MM-DD"},
        {"2025-01-01", "no T between the date and the time"},
        {"2025-01-01 10:00:00Z", "no T between the date and the time"},
        {"2025-01-01T10:00Z", "the time is not HH:MM:SS"},
        {"2025-01-01T10:00:0Z", "the time is not HH:MM:SS"},
        {"2025-01-01T10:00:00.Z", "no digits after the decimal point"},
        {"2025-01-01T10:00:00", "no offset (Z, +HH:MM or -HH:MM) after the time"},
        {"2025-01-01T10:00:00,5Z", "no offset (Z, +HH:MM or -HH:MM) after the time"},
        {"2025-01-01T10:00:00+0200", "the offset is not +HH:MM or -HH:MM"},
        {"2025-01-01T10:00:00+02", "the offset is not +HH:MM or -HH:MM"},
        {"2025-01-01T10:00:00+24:00", "no such offset"},
        {"2025-01-01T10:00:00-02:60", "no such offset"},
        {"2025-01-01T10:00:00Z ", "more after the offset"},
        {"2025-01-01T10:00:00+01:00Z", "more after the offset"},
        {"2025-02-29T00:00:00Z", "no such date"},
        {"2025-00-10T00:00:00Z", "no such date"},
        {"2025-01-01T24:00:00Z", "no such time of day"},
        {"2025-01-01T12:60:00Z", "no such time of day"},
        {"2025-01-01T12:00:61Z", "no such time of day"},
        {"2016-12-31T12:59:60Z", "a leap second falls only at 23:59:60 UTC"},
        {"2016-12-31T23:59:60+01:00", "a leap second falls only at 23:59:60 UTC"},
    };
    for (const Case &c : cases) {
        // 7 is a marker: a refused text must leave the caller's number as it was, which is checked
        // at the end of the loop.
        long long t = 7;
        EXPECT_EQ(catParseRfc3339(c.text, CAT_TIME_FLOOR, &t), -1) << c.text;
        EXPECT_EQ(std::string(QV_Errstr), std::string("date-time ") + c.text + ": " + c.what);
        EXPECT_EQ(t, 7) << c.text;
    }
}

} // namespace
