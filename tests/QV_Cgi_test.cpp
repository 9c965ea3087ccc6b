#include "QV_Cgi.h"

#include "QV.h"
#include "cgi_runner.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the stored order and any duplicate names, so the tests can check both.
static Pairs storedPairs() {
    Pairs p;
    for (int k = 0; k < QV_CgiNumEntries(); ++k)
        p.emplace_back(QV_CgiEntryAt(k)->tag, QV_CgiEntryAt(k)->value);
    return p;
}

// Reads a request in a child (the request state is process-global) and reports the result
// and the stored pairs, one "name=value" line each.
static std::string readRequest(const std::vector<std::pair<const char *, std::string>> &env,
                               const std::string &body = "") {
    ChildResult r = runInChild(
        [&] {
            // Variables inherited from the test run are removed first, so one that a case leaves
            // out is truly unset in the child.
            for (const char *v :
                 {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_TYPE", "CONTENT_LENGTH"})
                unsetenv(v);
            for (auto &[k, v] : env)
                setenv(k, v.c_str(), 1);
            int rc = QV_CgiGetInput();
            // The error text is printed only on failure; a successful read therefore gives "0 "
            // with a trailing space, which the expected strings carry.
            printf("%d %s\n", rc, rc < 0 ? QV_Errstr : "");
            for (auto &[k, v] : storedPairs())
                printf("[%s]=[%s]\n", k.c_str(), v.c_str());
        },
        body);
    // A nonzero status is added to the text, so an exact comparison also fails when the child dies
    // after printing the right output.
    return r.out + (r.status ? "exit " + std::to_string(r.status) + "\n" : "");
}

static std::string get(const std::string &query) {
    return readRequest({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}});
}

// An empty length stands for the body's real size; any other text is passed on as it is, even if
// it is no number.
static std::string post(const std::string &body, const std::string &length = "",
                        const std::string &type = "application/x-www-form-urlencoded") {
    return readRequest({{"REQUEST_METHOD", "POST"},
                        {"CONTENT_TYPE", type},
                        {"CONTENT_LENGTH", length.empty() ? std::to_string(body.size()) : length}},
                       body);
}

TEST(QV_Cgi, GetDecoding) {
    // Names are lowered and values keep their case. A name runs up to '=', even across '&', so
    // "a&b=1" is one pair, while a last piece without '=' is dropped. For "%zz", counting letters
    // on from a = 10 makes z 35, and 35 * 16 + 35 = 595, whose low byte 83 is 'S'.
    struct {
        std::string query, expected;
    } cases[] = {
        {"map=World&grid=1", "0 \n[map]=[World]\n[grid]=[1]\n"},
        {"A+B=x%41%2b", "0 \n[a b]=[xA+]\n"},
        {"a&b=1", "0 \n[a&b]=[1]\n"},
        {"x=1&y", "0 \n[x]=[1]\n"},
        {"=5", "0 \n[]=[5]\n"},
        {"n%3Dm=v", "0 \n[n=m]=[v]\n"}, // split first, so the encoded '=' stays in the name
        {"a=%zz&b=%4",
         "0 \n[a]=[S]\n[b]=[%4]\n"}, // any digits enter the arithmetic; a cut escape stays
        {"a=1&", "0 \n[a]=[1]\n"},
        {"", "0 \n"},
    };
    for (auto &c : cases)
        EXPECT_EQ(get(c.query), c.expected) << c.query;
}

TEST(QV_Cgi, GetLimits) {
    // The pairs are short so that only their number matters: 100 of them take 399 characters and
    // 101 take 403, far below the length limit tested next.
    std::string q100, q101;
    for (int k = 0; k < 101; ++k) {
        std::string pair = std::string(k ? "&p=" : "p=") + std::to_string(k % 10);
        if (k < 100)
            q100 += pair;
        q101 += pair;
    }
    EXPECT_EQ(get(q100).substr(0, 3), "0 \n");
    // Only the first line is compared, which leaves open what was stored before the refusal.
    EXPECT_EQ(get(q101).substr(0, 24), "-1 too many CGI entries\n");

    // "a=" and 1021 characters make 1023, the longest query accepted; one more makes 1024.
    std::string fits = "a=" + std::string(1021, 'x'), tooLong = fits + "x";
    EXPECT_EQ(get(fits).substr(0, 3), "0 \n");
    EXPECT_EQ(get(tooLong), "-1 query string too long\n"); // refused, never cut
}

TEST(QV_Cgi, PostDecoding) {
    // Here a word is decoded before it is split at '=', so "n%3Dm=v" gives the name n, the reverse
    // of the GET order. A type with a charset parameter stores nothing and is still no error. The
    // length "abc" counts as 0, and a negative one reads to the end of the body. "flag&&" stores
    // flag and one empty name, with nothing added for the end of input.
    struct {
        std::string body, length, type, expected;
    } cases[] = {
        {"n%3Dm=v", "", "application/x-www-form-urlencoded", "0 \n[n]=[m=v]\n"},
        {"a=1&b=2", "3", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n"},
        {"a=1&b=2", "", "application/x-www-form-urlencoded; charset=UTF-8", "0 \n"},
        {"a=1&b=2", "abc", "application/x-www-form-urlencoded", "0 \n"},
        {"A+b=c+d&flag&&", "", "application/x-www-form-urlencoded",
         "0 \n[a b]=[c d]\n[flag]=[]\n[]=[]\n"},
        {"a=1&b=2", "-1", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n[b]=[2]\n"},
        {"a=1", "10", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n"},
        // '+' becomes a space before percent-decoding, so an encoded '+' stays one.
        {"a=%2B+b&c%2b+=d", "", "application/x-www-form-urlencoded", "0 \n[a]=[+ b]\n[c+ ]=[d]\n"},
        // Lengths beyond an int are refused rather than wrapped into another length.
        {"a=1&b=2", "2147483647", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n[b]=[2]\n"},
        {"a=1&b=2", "-2147483648", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n[b]=[2]\n"},
        {"a=1", "2147483648", "application/x-www-form-urlencoded",
         "-1 CONTENT_LENGTH out of range: 2147483648\n"},
        {"a=1", "-2147483649", "application/x-www-form-urlencoded",
         "-1 CONTENT_LENGTH out of range: -2147483649\n"},
        {"a=1", "99999999999999999999", "application/x-www-form-urlencoded",
         "-1 CONTENT_LENGTH out of range: 99999999999999999999\n"},
        {"a=1", " +3x", "application/x-www-form-urlencoded", "0 \n[a]=[1]\n"},
        // Only the stated length is read: the megabyte behind it stays in the pipe unread.
        {"a=1&" + std::string(1 << 20, 'b'), "3", "application/x-www-form-urlencoded",
         "0 \n[a]=[1]\n"},
    };
    for (auto &c : cases)
        EXPECT_EQ(post(c.body, c.length, c.type), c.expected)
            << c.body.substr(0, 40) << " / " << c.length;
}

TEST(QV_Cgi, PostHasNoPairLimitButTheEntryCap) {
    std::string body;
    for (int k = 0; k < 1024; ++k)
        body += k ? "&p=1" : "p=1";
    std::string ok = post(body);
    EXPECT_EQ(ok.substr(0, 3), "0 \n");
    // One line for the result and 1024 for the pairs.
    EXPECT_EQ(std::count(ok.begin(), ok.end(), '\n'), 1025);

    ChildResult r = runInChild(
        [] {
            setenv("REQUEST_METHOD", "POST", 1);
            setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
            // A negative length reads to the end of the body, so the added pair is reached without
            // working out a size. It is entry 1025 and ends the process.
            setenv("CONTENT_LENGTH", "-1", 1);
            QV_SetDieHandler(QV_CgiDieHandler);
            QV_CgiGetInput();
        },
        body + "&one=more");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, failurePage("QV_Cgi: reached maximum number of allowed entries (1024)",
                                 "(0) QV_Cgi: reached maximum number of allowed entries (1024)"));
}

TEST(QV_Cgi, WordReaderCountsEveryCharacter) {
    // The length falls by one for each character read, the stop character included: "abc&" takes
    // 100 to 96, while "ab" at the end of input takes it to 98. From -1, the three characters of
    // "ab&" lead to -4. At INT_MIN the count stays put, since one more step down would overflow.
    struct {
        std::string input;
        int len;
        std::string word;
        int left;
    } cases[] = {
        {"abc&def", 100, "abc", 96},          // the stop character is read and counted, not kept
        {"abcdef", 3, "abc", 0},              // the last character read stays in the word
        {"ab", 100, "ab", 98},                // the end of input stores nothing of itself
        {"ab&c", -1, "ab", -4},               // a negative length never reaches 0
        {"ab&c", INT_MIN + 1, "ab", INT_MIN}, // nor wraps round to a positive one
        {"ab&c", INT_MIN, "ab", INT_MIN},
        {std::string(100, 'w'), 1000, std::string(100, 'w'), 900}, // the buffer grows past 32
    };
    for (auto &c : cases) {
        // The stream reads straight from the string's own buffer, so the string must outlive it.
        FILE *f = fmemopen(c.input.data(), c.input.size(), "r");
        int len = c.len;
        char *w = QV_CgiFMakeword(f, '&', &len);
        EXPECT_EQ(std::string(w), c.word) << c.input;
        EXPECT_EQ(len, c.left) << c.input;
        free(w);
        fclose(f);
    }
}

TEST(QV_Cgi, AnEndlessWordEndsInTheFailurePage) {
    // The body streams from /dev/zero: one word that never ends, under the largest length.
    ChildResult r = runInChild([] {
        // Status 3 keeps a failed reopen apart from the 255 of a fatal error.
        if (!freopen("/dev/zero", "r", stdin))
            _exit(3);
        setenv("REQUEST_METHOD", "POST", 1);
        setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
        setenv("CONTENT_LENGTH", "2147483647", 1);
        QV_SetDieHandler(QV_CgiDieHandler);
        QV_CgiGetInput();
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, failurePage("QV_Cgi: a POST word longer than 1048576 bytes",
                                 "(0) QV_Cgi: a POST word longer than 1048576 bytes"));

    // The longest word still read, and one more character.
    std::string word(QV_CGI_MAX_WORD, 'w');
    FILE *f = fmemopen(word.data(), word.size(), "r");
    // With a negative length the count never ends the word, so only the cap on its size can.
    int len = -1;
    char *w = QV_CgiFMakeword(f, '&', &len);
    EXPECT_EQ(strlen(w), word.size());
    free(w);
    fclose(f);
    r = runInChild([&] {
        std::string longer = word + "w";
        FILE *g = fmemopen(longer.data(), longer.size(), "r");
        int n = -1;
        QV_SetDieHandler(QV_CgiDieHandler);
        QV_CgiFMakeword(g, '&', &n);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Dying gasp:      QV_Cgi: a POST word longer than 1048576 bytes\n"),
              std::string::npos);
}

// What of standard input a request leaves unread, counted at the child's exit, so that a request
// that ends in the failure page is counted too: "left N" on standard error.
static size_t gUnreadAtExit = 0;
static void countUnread(void) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, stdin)) > 0)
        gUnreadAtExit += n;
    fprintf(stderr, "left %zu\n", gUnreadAtExit);
}

TEST(QV_Cgi, TheBodyTheServerHandsIsReadToItsStatedLengthWhateverTheRequest) {
    // A server that finds the program gone with the body unsent fails the request as its own
    // fault (a 502, a reset): what the program takes no pair from is read and dropped.
    std::string form1025;
    for (int k = 0; k <= 1024; ++k)
        form1025 += "p=1&";
    struct {
        const char *what, *method, *type;
        std::string body, length;
        size_t left;
    } cases[] = {
        {"GET with a body", "GET", "text/plain", std::string(200000, 'x'), "200000", 0},
        {"HEAD with a body", "HEAD", "", std::string(1000, 'x'), "1000", 0},
        {"POST of another type", "POST", "text/plain", std::string(60000, 'x'), "60000", 0},
        {"form with a charset", "POST", "application/x-www-form-urlencoded; charset=UTF-8",
         "a=1&b=2", "7", 0},
        {"unknown method", "PUT", "text/plain", std::string(70000, 'x'), "70000", 0},
        {"length beyond an int", "POST", "text/plain", std::string(5000, 'x'), "99999999999", 0},
        // Past the stated length nothing is the request's; past the cap nothing is read.
        {"form with a short length", "POST", "application/x-www-form-urlencoded",
         "a=1&" + std::string(100000, 'b'), "3", 100001},
        {"beyond the cap", "GET", "", std::string(QV_CGI_MAX_UNREAD + 5000, 'x'), "2000000", 5000},
        // A die on the 1025th pair leaves the rest of the form read all the same, up to the cap
        // whatever length the form states.
        {"form past the entry cap", "POST", "application/x-www-form-urlencoded",
         form1025 + std::string(200000, 'z'), "", 0},
        {"form past the entry cap, stated long", "POST", "application/x-www-form-urlencoded",
         form1025 + std::string(QV_CGI_MAX_UNREAD + 7000, 'z'), "2147483647", 7000},
    };
    for (auto &c : cases) {
        std::string length = c.length.empty() ? std::to_string(c.body.size()) : c.length;
        ChildResult r = runInChild(
            [&] {
                setenv("REQUEST_METHOD", c.method, 1);
                setenv("CONTENT_TYPE", c.type, 1);
                setenv("CONTENT_LENGTH", length.c_str(), 1);
                atexit(countUnread);
                QV_SetDieHandler(QV_CgiDieHandler);
                QV_CgiGetInput();
                exit(0);
            },
            c.body);
        EXPECT_EQ(r.err, "left " + std::to_string(c.left) + "\n") << c.what;
    }
}

TEST(QV_Cgi, HeadIsReadAsGet) {
    EXPECT_EQ(readRequest({{"REQUEST_METHOD", "HEAD"}, {"QUERY_STRING", "Map=World&x=%41"}}),
              "0 \n[map]=[World]\n[x]=[A]\n");
}

TEST(QV_Cgi, UnknownMethods) {
    EXPECT_EQ(readRequest({{"REQUEST_METHOD", "PUT"}}), "-1 unknown request method: 'PUT'\n");
    EXPECT_EQ(readRequest({{"REQUEST_METHOD", "head"}}), "-1 unknown request method: 'head'\n");
    EXPECT_EQ(readRequest({}), "-1 unknown request method: ''\n");
    EXPECT_EQ(readRequest({{"REQUEST_METHOD", "get"}}), "-1 unknown request method: 'get'\n");
}

TEST(QV_Cgi, LookupsAndWalk) {
    ChildResult r = runInChild([] {
        setenv("REQUEST_METHOD", "GET", 1);
        // "%252" must come out as "%2": decoding it twice would treat the result as another
        // escape. The two spellings of spoint become one name with two values.
        setenv("QUERY_STRING", "Map=World&grid=1&SPOINT=1&spoint=%252&x=2", 1);
        QV_CgiGetInput();
        // Lookups ignore case, return the first of several values, and give an empty string, not
        // null, for a missing name.
        printf("%s|%s|[%s]\n", QV_CgiValue("MAP"), QV_CgiValue("spoint"), QV_CgiValue("none"));
        printf("%s|[%s]\n", QV_CgiDecodedValue("SPoint"), QV_CgiDecodedValue("none"));
        const char *t, *v;
        QV_CgiRewind();
        while (QV_CgiNext(&t, &v))
            printf("%s=%s ", t, v);
        // The call that ends the walk sets both pointers to null, so no old pair is left in them.
        printf("%s %s\n", t ? "?" : "null", v ? "?" : "null");
        // The walk above ran to the end, so the position must be reset before the next one.
        QV_CgiRewind();
        while (QV_CgiNextValue("Spoint", &v))
            printf("%s ", v);
        printf("%s\n", v ? "?" : "null");
    });
    EXPECT_EQ(r.out, "World|1|[]\n1|[]\nmap=World grid=1 spoint=1 spoint=%2 x=2 null null\n1 %2 "
                     "null\n");
}

// Runs die in a child that has read a setup naming the programs' folders and dies through the
// failure page.
static ChildResult dieWithSetup(const std::function<void()> &die) {
    TempRoot root;
    root.writeSetup("CgiDir /c\nDocsDir /d\nTmpDir /t\n");
    return runInChild([&] {
        // The root has to be in the environment before QV_Init, which finds the setup file through
        // it.
        setenv("QV_INSTALL_ROOT", root.path().c_str(), 1);
        QV_SetDieHandler(QV_CgiDieHandler);
        QV_Init();
        die();
    });
}

TEST(QV_Cgi, FailurePageShowsTheErrorTakenBeforeTheSetupLookups) {
    // The -1 keeps the earlier error "(0) x" beside the new reason. The setup has no LibDir, and
    // looking up a missing name records an error of its own, which must not replace the one shown.
    ChildResult r = dieWithSetup([] {
        QV_Err(0, "x");
        QV_Die(-1, "couldn't draw view");
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, failurePage("couldn't draw view", "(0) x", "/c", "/d", "", "/t"));
}

TEST(QV_Cgi, ASignalMadeToDieSendsTheFailurePageReadyBeforeIt) {
    ChildResult r = dieWithSetup([] {
        QV_CgiDieOnSignal(SIGBUS, "the file changed");
        raise(SIGBUS);
    });
    // The process ends with the status of a fatal error and is not killed by the signal.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, failurePage("the file changed", "(0) Bus error", "/c", "/d", "", "/t"));
}
