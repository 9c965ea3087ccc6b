#include "sqtQTypes.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string poolCheck() {
    testing::internal::CaptureStdout();
    sqtQ_ck();
    return testing::internal::GetCapturedStdout();
}

std::string ok(int alloced, int onAvail) {
    return "Q Nodes ok (" + std::to_string(alloced) + " alloced)(" + std::to_string(onAvail) +
           " on avail)\n";
}

class SqtQNodes : public testing::Test {
  protected:
    void SetUp() override {
        sqtQ_init();
        sphere = sqtQNewsphere();
        ASSERT_NE(sphere, nullptr);
    }
    void TearDown() override { free(sphere); } // the pool's nodes live for the process
    SqtSqt sphere = nullptr;
};

TEST_F(SqtQNodes, NewSphereHasTwentyClearedRoots) {
    for (int i = 0; i < 20; ++i) {
        const SqtQnode &r = sphere[i];
        EXPECT_TRUE(r.body.level == 0 && r.body.color == 0 && r.body.complabel == 0 &&
                    r.body.nonterm == 0);
        for (SqtQnode *s : r.sons)
            EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(poolCheck(), ok(0, 0)); // roots do not come from the pool
}

TEST_F(SqtQNodes, SplitGivesFourTerminalChildrenThatInheritTheColour) {
    SqtQnode *root = &sphere[3];
    root->body.color = 42;
    EXPECT_EQ(sqtQ_split(root), root);
    EXPECT_EQ(root->body.nonterm, 1);
    for (int i = 1; i <= 4; ++i) {
        SqtQnode *c = root->sons[i];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->sons[0], root);
        EXPECT_EQ(c->body.level, 1);
        EXPECT_EQ(c->body.tlabel, '0' + i);
        EXPECT_EQ(c->body.color, 42);
        EXPECT_EQ(c->body.nonterm, 0);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(c->sons[k], nullptr);
    }
    sqtQ_split(root->sons[2]);
    EXPECT_EQ(root->sons[2]->sons[4]->body.level, 2);
    EXPECT_EQ(poolCheck(), ok(8, 0));
    // Splitting a nonterminal node again would cut off its subtrees: it stays as it is.
    SqtQnode *first = root->sons[1];
    EXPECT_EQ(sqtQ_split(root), root);
    EXPECT_EQ(root->sons[1], first);
    EXPECT_EQ(poolCheck(), ok(8, 0));
}

TEST_F(SqtQNodes, PoolCountsAcrossTheBlockBoundary) {
    EXPECT_EQ(poolCheck(), ok(0, 0));
    sqtQ_split(&sphere[0]);
    EXPECT_EQ(poolCheck(), ok(4, 0)); // 1996 left in the block
    // Nodes are carved from the top of the block down.
    EXPECT_EQ(sphere[0].sons[2], sphere[0].sons[1] - 1);
    EXPECT_EQ(sphere[0].sons[4], sphere[0].sons[1] - 3);
    SqtQnode *next = sphere[0].sons[1];
    for (int i = 1; i < 500; ++i) { // 2000 nodes: the block is used up, no new one yet
        sqtQ_split(next);
        next = next->sons[1];
    }
    EXPECT_EQ(poolCheck(), ok(2000, 0));
    sqtQ_split(next); // nodes 2001 to 2004 come from a second block
    EXPECT_EQ(poolCheck(), ok(2004, 0));
    EXPECT_EQ(next->sons[2], next->sons[1] - 1);
    EXPECT_EQ(next->sons[4]->body.level, 501);
}

TEST_F(SqtQNodes, ReleasedNodesComeBackLastInFirstOut) {
    sqtQ_split(&sphere[0]);
    SqtQnode *a = sphere[0].sons[1], *b = sphere[0].sons[2], *c = sphere[0].sons[3];
    a->body.color = 42;
    a->body.complabel = 9;
    sqtQ_free(a);
    sqtQ_free(b);
    sqtQ_free(c);
    EXPECT_EQ(poolCheck(), ok(4, 3));
    sqtQ_split(&sphere[1]);
    EXPECT_EQ(sphere[1].sons[1], c);
    EXPECT_EQ(sphere[1].sons[2], b);
    EXPECT_EQ(sphere[1].sons[3], a);
    EXPECT_EQ(a->body.color, 0); // cleared, then given the parent's colour
    EXPECT_EQ(a->body.complabel, 0);
    EXPECT_EQ(a->sons[0], &sphere[1]);
    // The fourth child is carved: taking from the free list did not count.
    EXPECT_EQ(poolCheck(), ok(5, 0));
}

TEST_F(SqtQNodes, InitForgetsThePool) {
    sqtQ_split(&sphere[0]);
    sqtQ_free(sphere[0].sons[4]);
    sqtQ_init();
    EXPECT_EQ(poolCheck(), ok(0, 0));
    sqtQ_split(&sphere[5]);
    EXPECT_EQ(poolCheck(), ok(4, 0));
    EXPECT_EQ(sphere[0].sons[1]->sons[0], &sphere[0]); // nodes handed out before stay valid
}

TEST_F(SqtQNodes, ClearResetsTheBodyButNotTheLinks) {
    sqtQ_split(&sphere[0]);
    SqtQnode *c = sphere[0].sons[3];
    c->body.color = 42;
    c->body.complabel = 5;
    c->body.nonterm = 1;
    sqtQ_clear(c);
    EXPECT_TRUE(c->body.level == 0 && c->body.color == 0 && c->body.complabel == 0 &&
                c->body.nonterm == 0);
    EXPECT_EQ(c->body.tlabel, '3');
    EXPECT_EQ(c->sons[0], &sphere[0]);
}

TEST_F(SqtQNodes, AHeapWithoutRoomForABlockEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    ChildResult r = runInChild([this] {
        // Leave 64 MB of address space beyond what the process uses now, then split until the
        // pool needs a block the heap cannot give.
        long pages = 0;
        FILE *f = fopen("/proc/self/statm", "r");
        if (f == nullptr || fscanf(f, "%ld", &pages) != 1)
            _exit(99);
        fclose(f);
        rlim_t limit = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (64u << 20);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        SqtQnode *q = &sphere[0];
        for (long i = 0; i < 100000000; ++i) {
            sqtQ_split(q);
            q = q->sons[1];
        }
        _exit(98); // never runs out: the limit did not hold
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sqt Panic: \"sqtQ: no memory for a new block of 2000 nodes\"\n");
#endif
}

} // namespace
