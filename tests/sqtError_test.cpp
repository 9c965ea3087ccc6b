/*
 * Checks what the error reporter prints and how it ends the program. Each test makes its calls
 * inside runInChild and then compares the child's exit status, standard output and standard error,
 * because a fatal call would otherwise end the test run itself.
 */
#include "sqtError.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <string>

namespace {

// A first argument of 0 makes the message a warning: the call returns, so " after" is still
// printed and the status is 0.
TEST(SqtError, WarningsGoToStandardErrorOnOneLine) {
    struct Case {
        int e;
        std::string tail;
    } cases[] = {
        {0, ""},
        {2, std::string(": ") + strerror(2)},
        {100000, ": Unknown error code 100000"},
    };
    for (const Case &c : cases) {
        ChildResult r = runInChild([&] {
            printf("before");
            sqtError(0, c.e, "bad value %d in %s", 7, "x");
            printf(" after");
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Sqt: bad value 7 in x" + c.tail + "\n");
        EXPECT_EQ(r.out, "before after");
    }
}

TEST(SqtError, NegativeErrorNumberMeansTheCurrentOneAndTheNameIsTheProgramsOwn) {
    ChildResult r = runInChild([] {
        sqtProgName = "zelworld";
        errno = EACCES;
        sqtError(0, -1, "cannot open %s", "f");
    });
    EXPECT_EQ(r.err, std::string("zelworld: cannot open f: ") + strerror(EACCES) + "\n");
}

TEST(SqtError, WarningsCanBeSilencedButFatalErrorsCannot) {
    ChildResult quiet = runInChild([] {
        sqtErrorDoNothing = 1;
        sqtError(0, 2, "warning");
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // The first argument 3 becomes the exit status, and the empty output shows that the printf
    // behind the call never ran.
    ChildResult fatal = runInChild([] {
        sqtErrorDoNothing = 1;
        sqtError(3, 0, "stack %s", "overflow");
        printf("not reached");
    });
    EXPECT_EQ(fatal.status, 3);
    EXPECT_EQ(fatal.err, "Sqt: stack overflow\n");
    EXPECT_EQ(fatal.out, "");
}

TEST(SqtError, PanicWritesItsLineAndAborts) {
    ChildResult r = runInChild([] {
        printf("pending");
        sqtPanic("bad node %d", 12);
    });
    // Death by a signal is reported as 128 plus the signal number.
    EXPECT_EQ(r.status, 128 + SIGABRT);
    EXPECT_EQ(r.out, "pending"); // standard output is flushed first
    EXPECT_EQ(r.err.substr(0, 26), "Sqt: sqtPanic: bad node 12");
    EXPECT_EQ(r.err[26], '\n');
}

} // namespace
