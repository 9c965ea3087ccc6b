/*
 * Follows a setup text from the file into the program's state: a test writes it under the
 * fixture's root, QV_Init reads it, and the results are looked up in the variable table, the error
 * message and the environment. The error message outlives the call that set it, so the order of
 * lookups matters wherever QV_Errstr is checked. Code that ends the process runs in a child, and
 * the test compares the exit status and output that come back.
 */
#include "QV.h"

#include "cgi_runner.h"
#include "child_process.h"
#include "qv_setup.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

TEST_F(QVSetup, InstallRootComesFromTheServerWhenSet) {
    EXPECT_EQ(std::string(QV_SetupPath()), root.path() + "/lib/conf/SETUP.dat");
    // An empty QV_INSTALL_ROOT counts as not set, so the built-in root applies.
    setenv("QV_INSTALL_ROOT", "", 1);
    EXPECT_STREQ(QV_SetupPath(), "/zeldev/beta/lib/conf/SETUP.dat");
}

TEST_F(QVSetup, SetupLinesParse) {
    // A name of 64 characters is one more than the longest kept. "Long " with its 2100 characters
    // makes a line of 2105, past the limit of 2046.
    std::string longName(64, 'n'), longValue(2100, 'v');
    // "Edge46 " and "Edge47 " with their values are lines of 2046 and 2047 characters.
    std::string value46(2046 - 7, 'e'), value47(2047 - 7, 'f');
    // The order of these lines is part of the test: the second Dup must replace the first, After
    // must directly follow the overlong Edge47 line, and the text without a newline can only come
    // last. TmpDir is left out so that its default is built from TopDir.
    root.writeSetup("# a comment\n"
                    "\n"
                    "DocsDir  /a b \n"
                    "LibDir\n"
                    "TopDir /srv/maps\n"
                    "Tabbed\tvalue\n"
                    " empty-name\n"
                    "Dup first\n"
                    "Dup second\n" +
                    longName + " too long a name\n" + "Long " + longValue + "\n" + "Edge46 " +
                    value46 + "\n" + "Edge47 " + value47 + "\n" + "After ok\n" +
                    std::string(63, 'm') + " ok\n" + "Last no newline ");
    ASSERT_EQ(QV_Init(), 0);
    struct {
        const char *name, *value;
    } cases[] = {
        {"DocsDir", " /a b "},       // everything after the first space, kept byte for byte
        {"LibDir", ""},              // no space: ignored
        {"TmpDir", "/srv/maps/tmp"}, // defaulted from TopDir
        {"Tabbed\tvalue", ""},       // a tab does not separate
        {"", "empty-name"},          // a leading space defines the empty name
        {"Dup", "second"},           // the last line wins
        {"Long", ""},                // lines over 2046 characters are skipped whole
        {"Last", "no newline "},     // a last line without newline keeps all its characters
        {"#", ""},
    };
    // QV_Var returns an empty string, not null, for a name missing from the table, so "" is also
    // the expected result for a line that was ignored.
    for (auto &c : cases)
        EXPECT_STREQ(QV_Var(c.name), c.value) << c.name;
    EXPECT_EQ(std::string(QV_Var("Edge46")), value46); // the longest line kept
    EXPECT_STREQ(QV_Var("Edge47"), "");                // one more character: skipped whole
    EXPECT_STREQ(QV_Var("After"), "ok");               // and the next line read as it stands
    EXPECT_STREQ(QV_Var(longName.c_str()), "");
    EXPECT_STREQ(QV_Var(std::string(63, 'm').c_str()), "ok");
    // The derived default is exported to the environment as well as stored in the table.
    EXPECT_STREQ(getenv("QV_TMP_DIR"), "/srv/maps/tmp");
    EXPECT_STREQ(QV_Var("unset"), "");
    EXPECT_STREQ(QV_Errstr, "key not in table");
}

TEST_F(QVSetup, SetupReadsRecordWhatIsMissing) {
    // QV_Init's own reads record each name the setup lacks; the last one read is MorePaths.
    root.writeSetup("TopDir /srv/maps\nTmpDir /t\nDocsDir /d\nLibDir /l\nVornaDataDir /v\n");
    ASSERT_EQ(QV_Init(), 0);
    EXPECT_STREQ(QV_Errstr, "key not in table");
    root.writeSetup("TopDir /srv/maps\nTmpDir /t\nDocsDir /d\nLibDir /l\nCgiDir /c\n"
                    "VornaDataDir /v\nMorePaths /m\n");
    // Empties the message left by the first half, so that the check after the next QV_Init sees
    // only what that call records.
    QV_Err(0, "%s", "");
    ASSERT_EQ(QV_Init(), 0);
    EXPECT_STREQ(QV_Errstr, "");
    // The project's optional settings record nothing.
    EXPECT_STREQ(QV_OptVar("MaxPixels"), "");
    EXPECT_EQ(QV_MaxPixels(), QV_DEFAULT_MAX_PIXELS);
    EXPECT_STREQ(QV_Errstr, "");
    EXPECT_STREQ(QV_OptVar("TopDir"), "/srv/maps");
    // Looking up the same missing name through QV_Var does record an error, so this must come
    // after the checks for an empty message.
    EXPECT_STREQ(QV_Var("MaxPixels"), "");
    EXPECT_STREQ(QV_Errstr, "key not in table");
}

TEST_F(QVSetup, PictureLimitComesFromTheSetup) {
    struct Case {
        const char *setup;
        long long limit;
    } cases[] = {
        {"MaxPixels 1000\n", 1000},
        {"MaxPixels 1\n", 1},
        {"MaxPixels 0\n", QV_DEFAULT_MAX_PIXELS},
        {"MaxPixels -5\n", QV_DEFAULT_MAX_PIXELS},
        {"MaxPixels abc\n", QV_DEFAULT_MAX_PIXELS},
        {"MaxPixels 12abc\n", 12},
        {"", QV_DEFAULT_MAX_PIXELS},
    };
    // QV_Init has to drop the values of the previous setup: the last text has no MaxPixels and
    // must give the default, not the 12 of the round before.
    for (auto &c : cases) {
        root.writeSetup(c.setup);
        ASSERT_EQ(QV_Init(), 0);
        EXPECT_EQ(QV_MaxPixels(), c.limit) << c.setup;
    }
}

TEST_F(QVSetup, TmpDirDefaultsToSlashTmp) {
    root.writeSetup("LibDir /l\n");
    ASSERT_EQ(QV_Init(), 0);
    EXPECT_STREQ(QV_Var("TmpDir"), "/tmp");
}

TEST_F(QVSetup, MissingSetupFileIsReported) {
    EXPECT_EQ(QV_Init(), -1);
    EXPECT_EQ(std::string(QV_Errstr), "couldn't open " + root.path() + "/lib/conf/SETUP.dat");
    // A failed read leaves even the /tmp default unset.
    EXPECT_STREQ(QV_Var("TmpDir"), "");
}

TEST_F(QVSetup, ExportsFollowTheirRules) {
    // In a child, so the exports do not leak into the other tests.
    ChildResult r = runInChild([&] {
        // Set but empty still counts as set, so the /v of the setup must not replace it, whereas
        // QV_TMP_DIR is overwritten with /t.
        setenv("VORNADATA_DIR", "", 1);
        setenv("QV_TMP_DIR", "/from/env", 1);
        setenv("SYSLOG_LEVEL", "3", 1);
        unsetenv("ZEL_STAFF");
        setenv("PATH", "/bin", 1);
        root.writeSetup("TmpDir /t\nVornaDataDir /v\nMorePaths /opt/x\n");
        QV_Init();
        printf("%s|%s|%s|%s|%s|%s|%s\n", getenv("QV_TMP_DIR"), getenv("QV_LIB_DIR"),
               getenv("VORNADATA_DIR"), getenv("SYSLOG_LEVEL"), getenv("ZEL_STAFF"), getenv("PATH"),
               getenv("QV_DOCS_DIR"));
        root.writeSetup("TmpDir /t\n");
        unsetenv("VORNADATA_DIR");
        // The first QV_Init has already appended to PATH, so it is put back before the second.
        setenv("PATH", "/bin", 1);
        QV_Init();
        printf("%s|%s\n", getenv("VORNADATA_DIR"), getenv("PATH"));
    });
    EXPECT_EQ(r.out, "/t|||3|1|/bin:/opt/x|\n|/bin:\n");
}

TEST_F(QVSetup, PutenvLimit) {
    std::string name = "ZEL_TEST_VAR";
    // Name and value may have 2045 characters together: the name takes 12, so a value of 2033 fits
    // and one of 2034 is refused.
    std::string fits(2045 - name.size(), 'x'), tooLong(2046 - name.size(), 'x');
    EXPECT_EQ(QV_Putenv(name.c_str(), fits.c_str()), 0);
    EXPECT_EQ(std::string(QV_Getenv(name.c_str())), fits);
    EXPECT_EQ(QV_Putenv(name.c_str(), tooLong.c_str()), -1);
    EXPECT_STREQ(QV_Errstr, "environment var/value too big!");
    // A refused call leaves the earlier value in place.
    EXPECT_EQ(std::string(QV_Getenv(name.c_str())), fits);
    EXPECT_EQ(QV_Putenv(name.c_str(), nullptr), 0);
    EXPECT_STREQ(QV_Getenv(name.c_str()), "");
    EXPECT_STREQ(QV_Getenv("ZEL_SURELY_UNSET"), "");
}

TEST_F(QVSetup, SetVarReplacesAndReturnsTheValue) {
    EXPECT_STREQ(QV_SetVar("a", "1"), "1");
    EXPECT_STREQ(QV_SetVar("a", nullptr), "");
    EXPECT_STREQ(QV_Var("a"), "");
}

TEST(QV_Die, WithoutHandlerWritesToStandardError) {
    ChildResult r = runInChild([] { QV_Die(0, "out of %s", "luck"); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "QV_Die: out of luck\n");
    EXPECT_EQ(r.out, "");
}

TEST(QV_Die, HandlerGetsTheReasonAndNegativeNumbersKeepTheError) {
    // Being static, the handler can be used in the child lambdas below without a capture.
    static auto handler = [](const char *reason) {
        printf("[%s] (%d) %s\n", reason, QV_Errno, QV_Errstr);
    };
    ChildResult keep = runInChild([] {
        QV_SetDieHandler(handler);
        QV_Err(0, "x");
        QV_Die(-1, "mine");
    });
    EXPECT_EQ(keep.out, "[mine] (0) x\n");
    EXPECT_EQ(keep.status, 255); // a handler that returns still ends the process
    // With number 0 the reason itself becomes the recorded error, replacing "x".
    ChildResult own = runInChild([] {
        QV_SetDieHandler(handler);
        QV_Err(0, "x");
        QV_Die(0, "y");
    });
    EXPECT_EQ(own.out, "[y] (0) y\n");
}

TEST(QV_Malloc, ImpossibleSizesDie) {
    ChildResult r = runInChild([] { QV_Malloc(-1); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "QV_Die: malloc of -1 bytes failed\n");
    ChildResult q = runInChild([] { QV_Realloc(nullptr, -2); });
    EXPECT_EQ(q.err, "QV_Die: realloc to -2 bytes failed\n");
}
