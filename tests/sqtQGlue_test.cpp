/*
 * Exercises the link between trixel names and the nodes of a sphere's tree: inserting a name
 * creates its node, looking a name up finds the node covering it, and a node is turned back into a
 * name by way of its parents. The fixture gives each test a new sphere of twenty roots, and the
 * tests refine it through sq_insert before querying it. Throughout, sons[0] is the link to the
 * parent and sons[1] to sons[4] are the children. Cases that must end the process run in a child,
 * whose exit status and output are then compared.
 */
#include "sqtLocation.h"
#include "sqt_names.h"
#include "sqtQTypes.h"
#include "sqtTopology.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

namespace {

const unsigned kSeed = 99173;

// Also checks on every call that sq_Q2tr terminates the path at t.len, so a stale tail cannot slip
// into the name.
std::string nodeName(SqtSqt sphere, SqtQnode *q) {
    Sqt_Trixel t;
    sq_Q2tr(sphere, q, &t);
    EXPECT_EQ(t.string[t.len], '\0');
    return nameOf(t);
}

// Reads the node count from the text sqtQ_ck prints: atoi starts just after the first parenthesis
// and stops at the first non-digit. Roots are not part of the count.
int alloced() {
    testing::internal::CaptureStdout();
    sqtQ_ck();
    std::string s = testing::internal::GetCapturedStdout();
    return atoi(s.c_str() + s.find('(') + 1);
}

class SqtQGlue : public testing::Test {
  protected:
    void SetUp() override {
        // Tests compare absolute node counts, so the pool is set up anew before the sphere is
        // made.
        sqtQ_init();
        sphere = sqtQNewsphere();
    }
    void TearDown() override { free(sphere); }
    SqtSqt sphere = nullptr;
};

TEST_F(SqtQGlue, RootsAreNamedByTheirPlaceInTheSphere) {
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(nodeName(sphere, &sphere[i]), std::to_string(i + 1) + ":");
    // Starting from -1 shows that a resulting 0 was really written by the lookup.
    int dif = -1;
    Sqt_Trixel root = named(7, "");
    EXPECT_EQ(sq_tr2Q(sphere, &root, &dif), &sphere[6]);
    EXPECT_EQ(dif, 0);
}

TEST_F(SqtQGlue, InsertSplitsOnlyWhatIsMissing) {
    Sqt_Trixel t = named(12, "241");
    SqtQnode *q = sq_insert(&t, sphere);
    // Each split adds four children, so the path 241 costs 3 x 4 = 12 nodes.
    EXPECT_EQ(alloced(), 12); // three splits
    EXPECT_EQ(q->body.level, 3);
    EXPECT_EQ(q->body.nonterm, 0);
    EXPECT_EQ(q->body.color, 0);
    EXPECT_EQ(nodeName(sphere, q), "12:241");
    EXPECT_EQ(sq_insert(&t, sphere), q); // terminal node already there
    Sqt_Trixel up = named(12, "24");
    EXPECT_EQ(sq_insert(&up, sphere), q->sons[0]); // nonterminal node already there
    Sqt_Trixel sibling = named(12, "243");
    EXPECT_EQ(sq_insert(&sibling, sphere), q->sons[0]->sons[3]);
    // The ancestor and the sibling came into being with the first insert, so the count stays put.
    EXPECT_EQ(alloced(), 12);
}

TEST_F(SqtQGlue, NameToNodeFindsTheCoveringNode) {
    Sqt_Trixel t = named(3, "12");
    SqtQnode *q = sq_insert(&t, sphere);
    // dif is the number of levels the name lies below the node returned: 1234 has four levels and
    // its covering node 12 has two, giving 2.
    struct Case {
        int inum;
        const char *path;
        SqtQnode *node;
        int dif;
    } cases[] = {
        {3, "12", q, 0},
        {3, "1234", q, 2},       // below a terminal node
        {3, "1", q->sons[0], 0}, // a nonterminal node stands for it exactly
        {3, "33", q->sons[0]->sons[0]->sons[3], 1},
        {4, "4444", &sphere[3], 4}, // an unsplit root covers everything below it
    };
    for (const Case &c : cases) {
        Sqt_Trixel x = named(c.inum, c.path);
        int dif = -1;
        EXPECT_EQ(sq_tr2Q(sphere, &x, &dif), c.node) << c.path;
        EXPECT_EQ(dif, c.dif) << c.path;
    }
}

TEST_F(SqtQGlue, NodeNamesRoundTrip) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < 2000; ++i) {
        std::string path;
        // Lengths run from 0, a bare root, to 31. The tree is kept between rounds, so later names
        // also meet nodes that are already split.
        for (int k = 0, n = int(rng() % 32); k < n; ++k)
            path += char('1' + rng() % 4);
        Sqt_Trixel t = named(1 + int(rng() % 20), path);
        SqtQnode *q = sq_insert(&t, sphere);
        ASSERT_EQ(nodeName(sphere, q), nameOf(t));
        int dif = -1;
        ASSERT_EQ(sq_tr2Q(sphere, &t, &dif), q);
        ASSERT_EQ(dif, 0);
    }
}

TEST_F(SqtQGlue, NeighbourNodesCoverTheNeighbourTrixels) {
    // A sphere refined unevenly: neighbours are found at their own level or as coarser nodes.
    for (const char *p : {"1234", "12", "3", "411", "2222"}) {
        Sqt_Trixel t = named(1, p);
        sq_insert(&t, sphere);
    }
    Sqt_Trixel t = named(1, "1234");
    SqtQnode *q = sq_insert(&t, sphere);
    SqtQnode *q3[3], *q12[12];
    Sqt_Trixel nbrs[3], bunch[18];
    ASSERT_EQ(sq_Qnbrs(sphere, q, q3), 3);
    sq_neighbors(&t, nbrs);
    for (int i = 0; i < 3; ++i) {
        std::string covering = nodeName(sphere, q3[i]), want = nameOf(nbrs[i]);
        // A node covers a trixel when its name is a prefix of the trixel's: 1:12 covers 1:1234.
        // The colon keeps root 1 from matching root 12. Comparing by index also requires both
        // functions to list neighbours in the same order.
        EXPECT_EQ(want.rfind(covering, 0), 0u) << covering << " does not cover " << want;
        // No node here is deeper than level 4, the level of q, so its neighbours cannot be split
        // further.
        EXPECT_EQ(q3[i]->body.nonterm, 0);
    }
    int n = sq_Q12nbrs(sphere, q, q12);
    ASSERT_EQ(n, sq_12neighbors(&t, bunch));
    ASSERT_EQ(n, 12);
    for (int i = 0; i < n; ++i) {
        std::string covering = nodeName(sphere, q12[i]), want = nameOf(bunch[i]);
        EXPECT_EQ(want.rfind(covering, 0), 0u) << covering << " does not cover " << want;
    }
}

TEST_F(SqtQGlue, PrintWritesOneLinePerNode) {
    Sqt_Trixel t = named(1, "12");
    SqtQnode *q = sq_insert(&t, sphere);
    testing::internal::CaptureStdout();
    sq_Qprint(sphere, q, "leaf");
    sq_Qprint(sphere, q->sons[0], "inner");
    sq_Qprint(sphere, &sphere[19], "root");
    // Adds nothing to the expected text below, where the trailing n marks a nonterminal node.
    sqtQ_prdump("anything");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "leaf: (ta  1 12 2)  \ninner: (ta  1 1 1) n\nroot: (ta 20  0)  \n");
}

TEST_F(SqtQGlue, WarningsAndFatalErrors) {
    ChildResult warn = runInChild([] { sqtErrWarn("relabel inconsistency"); });
    EXPECT_EQ(warn.status, 0);
    EXPECT_EQ(warn.err, "sqt Warning: \"relabel inconsistency\"\n");
    ChildResult fatal = runInChild([] {
        sqtErrExit("q_push error");
        // Would show up in fatal.out if sqtErrExit returned.
        printf("not reached");
    });
    EXPECT_EQ(fatal.status, 1);
    EXPECT_EQ(fatal.err, "sqt Panic: \"q_push error\"\n");
    EXPECT_EQ(fatal.out, "");
}

TEST_F(SqtQGlue, CorruptTreesEndTheProcess) {
    // A lambda cannot capture a member by itself, so the pointer is copied to a local first.
    SqtSqt s = sphere;
    // A root with a parent.
    ChildResult parent = runInChild([s] {
        static SqtQnode stray;
        s[0].sons[0] = &stray;
        Sqt_Trixel t;
        sq_Q2tr(s, &s[0], &t);
    });
    EXPECT_EQ(parent.status, 1);
    EXPECT_EQ(parent.err, "sqt Panic: \"sq_Q2tr: qa parent not null\"\n");
    // A node whose chain of parents ends before its level says.
    ChildResult broken = runInChild([s] {
        Sqt_Trixel t = named(2, "13");
        SqtQnode *q = sq_insert(&t, s);
        // Cuts the link from the level 1 node to its root, so the climb from level 2 ends one step
        // early.
        q->sons[0]->sons[0] = nullptr;
        sq_Q2tr(s, q, &t);
    });
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("sqt Panic: \"sq_Q2tr:"), std::string::npos);
    // A tree that is not this sphere's.
    ChildResult foreign = runInChild([s] {
        SqtSqt other = sqtQNewsphere();
        Sqt_Trixel t;
        // other[3] is a sound root, but its address lies outside the root array of s.
        sq_Q2tr(s, &other[3], &t);
    });
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("sqt Panic: \"sq_Q2tr:"), std::string::npos);
}

TEST_F(SqtQGlue, WildNamesStayInsideTheSphere) {
    // Names are checked where they enter; a record that was not must still not lead outside the
    // roots or a node's children.
    Sqt_Trixel wild = named(99, "19x4");
    // Set after named() so that the length exceeds the path; insertion stops at level 31, and the
    // lookup must limit the name in the same way to reach the same node.
    wild.len = 500;
    SqtQnode *q = sq_insert(&wild, sphere);
    EXPECT_EQ(q->body.level, 31);
    int dif;
    EXPECT_EQ(sq_tr2Q(sphere, &wild, &dif), q);
    wild.inum = -4;
    EXPECT_NE(sq_insert(&wild, sphere), nullptr);
}

} // namespace
