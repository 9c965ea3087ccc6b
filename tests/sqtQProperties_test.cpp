// Tree walks and properties: the walk order against plain recursion on random trees, the
// integrity check and label histogram on trees built by the shape queries, structural faults,
// the listing file and the collecting buffer with their limits, and stack overflow.
#include "sqtQProperties.h"
#include "cgi_runner.h"

#include "sqtQShapes.h"
#include "sqtQ_trees.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace sqtq_test;

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new MeshEnv);

std::vector<SqtQnode *> visited;
void record(SqtSqt, SqtQnode *q) {
    visited.push_back(q);
}

// Splits random terminal nodes down to depth maxLevel.
void randomSplits(SqtSqt sphere, std::mt19937 &rng, int n, int maxLevel) {
    for (int i = 0; i < n; ++i) {
        SqtQnode *q = &sphere[rng() % 20];
        while (q->body.nonterm)
            q = q->sons[1 + rng() % 4];
        if (q->body.level < maxLevel)
            sqtQ_split(q);
    }
}

// The integrity check's output: the faults it printed on its walk, then the summary.
std::string integrityOutput(SqtSqt sphere) {
    testing::internal::CaptureStdout();
    sqtQIntegrity(sphere);
    return testing::internal::GetCapturedStdout();
}

std::string expectedSummary(SqtSqt sphere, int nt, int fg, int bg) {
    std::ostringstream s;
    s << "Checking Integrity of 0x" << std::hex << (unsigned long)(uintptr_t)sphere << std::dec
      << "\n((NT " << nt << ")(Tc " << fg + bg << ")(Allcolors " << fg + bg << " (Fg " << fg
      << ")(Bg " << bg << "))\n";
    return s.str();
}

TEST(SqtQProperties, WalkIsPreOrderOverTheRootsInOrder) {
    {
        Sphere sp;
        visited.clear();
        sqtQGeneric(sp, record);
        ASSERT_EQ(visited.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(visited[i], &sp.s[i]);
        // After one split of root 0: its children 1 to 4, then roots 1 to 19.
        sqtQ_split(&sp.s[0]);
        visited.clear();
        sqtQGeneric(sp, record);
        ASSERT_EQ(visited.size(), 23u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(visited[i], sp.s[0].sons[i + 1]);
        EXPECT_EQ(visited[4], &sp.s[1]);
    }
    std::mt19937 rng(5150);
    for (int n = 0; n < 20; ++n) {
        Sphere sp;
        randomSplits(sp, rng, 200, 8);
        visited.clear();
        sqtQGeneric(sp, record);
        EXPECT_EQ(visited, terminals(sp)) << "seed 5150 case " << n;
    }
    // A null action walks without calling anything.
    Sphere sp;
    sqtQGeneric(sp, nullptr);
}

TEST(SqtQProperties, IntegrityAndLabelCountsOfShapeTrees) {
    {
        Sphere sp;
        EXPECT_EQ(integrityOutput(sp), expectedSummary(sp, 0, 0, 20));
    }
    const double lats[] = {0.1, 0.2, 0.5, 0.3}, lons[] = {0.1, 0.6, 0.4, -0.2};
    for (int level : {4, 7}) {
        Sphere sp;
        sqtQpolyR(sp, level, lats, lons, 4);
        sqtQRangeR(sp, level, -0.6, 2.0, -0.3, 2.5);
        int fg = 0, bg = 0;
        for (SqtQnode *q : terminals(sp))
            (q->body.color == 42 ? fg : bg)++;
        EXPECT_EQ(integrityOutput(sp), expectedSummary(sp, countNonterminals(sp), fg, bg));

        sqtComponents(sp);
        std::map<int, int> hist;
        for (SqtQnode *q : terminals(sp))
            hist[q->body.complabel]++;
        int lab[20], cnt[20];
        int np = sqtQ3Labels(sp, lab, cnt, 20);
        ASSERT_EQ(np, (int)hist.size());
        int i = 0;
        for (auto [l, c] : hist) {
            EXPECT_EQ(lab[i], l);
            EXPECT_EQ(cnt[i], c);
            i++;
        }
        // Outline, the two sides of each of the two closed outlines at least.
        EXPECT_GE(np, 4);
    }
}

TEST(SqtQProperties, IntegrityReportsStructuralFaultsAndDiesOnBadColours) {
    Sphere sp;
    sqtQ_split(&sp.s[0]);
    sqtQ_split(sp.s[0].sons[1]);
    sqtQ_split(&sp.s[2]);
    SqtQnode *missing = sp.s[0].sons[1]->sons[3];
    sp.s[0].sons[1]->sons[3] = nullptr;
    sp.s[2].body.nonterm = 0;
    // Pre-order: the faulty nonterminal of face 1, then root 2 of face 3 with its children.
    EXPECT_EQ(integrityOutput(sp), "Non Term, not enough children: (ta  1 1 1) n\n"
                                   "Terminal node has 4 children: (ta  3  0)  \n" +
                                       expectedSummary(sp, 2, 0, 25));
    sp.s[0].sons[1]->sons[3] = missing;
    sp.s[2].body.nonterm = 1;

    sp.s[0].sons[4]->body.color = 7;
    EXPECT_EXIT(sqtQIntegrity(sp), testing::ExitedWithCode(1),
                "^Sqt: Fatal error encountered color 7\n$");
}

TEST(SqtQProperties, HistogramListsLabelsInOrderUpToTheLimit) {
    Sphere sp;
    testing::internal::CaptureStdout();
    sqtQShowStats(sp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "label  count\n  0      20\n");

    const int labels[20] = {5, 0, 2, 1, 1, 5, 9000, -3, 7999, 8000, 2, 2, 0, 1, 5, 5, 5, 1, 0, 0};
    for (int i = 0; i < 20; ++i)
        sp.s[i].body.complabel = (SqtQlabel)labels[i];
    int lab[8], cnt[8];
    EXPECT_EQ(sqtQ3Labels(sp, lab, cnt, 3), 3);
    EXPECT_EQ(std::vector<int>(lab, lab + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(cnt, cnt + 3), (std::vector<int>{4, 4, 3}));
    // Labels the histogram cannot count (negative, 8000 and above) are left out.
    EXPECT_EQ(sqtQ3Labels(sp, lab, cnt, 8), 5);
    EXPECT_EQ(std::vector<int>(lab, lab + 5), (std::vector<int>{0, 1, 2, 5, 7999}));
    EXPECT_EQ(cnt[3], 5);
    EXPECT_EQ(cnt[4], 1);
    testing::internal::CaptureStdout();
    sqtQShowStats(sp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "label  count\n  0       4\n  1       4\n  2       3\n  5       5\n7999       1\n");
}

TEST(SqtQProperties, ListingGoesToItsFileOrTheTerminal) {
    char dir[] = "/tmp/sqtqlistXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/list.txt";
    {
        std::ofstream old(path);
        old << "older and longer content that must go\n";
    }
    chmod(path.c_str(), 0600);

    Sphere sp;
    sqtQ_split(&sp.s[4]);
    sp.s[4].sons[2]->body.color = 42;
    sp.s[4].sons[2]->body.complabel = 3;
    sp.s[4].sons[4]->body.complabel = 3;
    sp.s[7].body.complabel = 3;
    sp.s[9].body.color = 42;

    // By label only (colour -1), into an existing file, which is emptied first.
    sqtQShowLabelColor(sp, 3, -1, path.c_str());
    EXPECT_EQ(readFile(path), "tD \"5:2\"\ntD \"5:4\"\ntD \"8:\"\n");
    // By colour only, into a new file made with mode 0644.
    std::string fresh = std::string(dir) + "/fresh.txt";
    mode_t old = umask(022);
    sqtQShowLabelColor(sp, -1, 42, fresh.c_str());
    umask(old);
    EXPECT_EQ(readFile(fresh), "tD \"5:2\"\ntD \"10:\"\n");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Standard output for "tty"; nothing and no error for a file that cannot be made.
    testing::internal::CaptureStdout();
    sqtQShowLabelColor(sp, -1, 42, "tty");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tD \"5:2\"\ntD \"10:\"\n");
    std::string nowhere = std::string(dir) + "/no/such/dir/list.txt";
    sqtQShowLabelColor(sp, 3, 42, nowhere.c_str());
    sqtQShowLabelColor(sp, 3, 42, nullptr);
    EXPECT_NE(access(nowhere.c_str(), F_OK), 0);
    // Nothing else was created in the folder.
    EXPECT_EQ(system(("test $(ls " + std::string(dir) + " | wc -l) -eq 2").c_str()), 0);
    unlink(path.c_str());
    unlink(fresh.c_str());
    rmdir(dir);
}

TEST(SqtQProperties, CollectingFillsTheBufferExactly) {
    Sphere sp;
    sqtQ_split(&sp.s[11]);
    sp.s[11].sons[3]->body.complabel = 6;
    sp.s[0].body.complabel = 6;
    const std::string want = " 1: 12:3";
    char buf[32];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(sqtQCollectTrixels(sp, 9, buf, sizeof buf), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(sqtQCollectTrixels(sp, 6, buf, (unsigned)want.size() + 1), (long)want.size());
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(caller_offset, want.size());
    EXPECT_EXIT(sqtQCollectTrixels(sp, 6, buf, (unsigned)want.size()), testing::ExitedWithCode(1),
                "^Sqt: Panic: size exceeded in sqtQCollectTrixel\n$");
}

TEST(SqtQProperties, StackOverflowLeavesSubtreesOutWithAWarning) {
    // 110 levels down child 1: each level leaves three siblings on the stack, so the 300 entries
    // run out near level 100. Such a tree is deeper than any name, so it is not released.
    SqtSqt sp = sqtQNewsphere();
    SqtQnode *q = &sp[0];
    for (int i = 0; i < 110; ++i) {
        sqtQ_split(q);
        q = q->sons[1];
    }
    visited.clear();
    testing::internal::CaptureStderr();
    sqtQGeneric(sp, record);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Sqt: DoTree Push Error\n"), std::string::npos);
    EXPECT_LT(visited.size(), 110u * 3 + 1 + 19);
    EXPECT_GT(visited.size(), 250u);
    // The walk still reaches the other roots, and the stack is empty again afterwards.
    EXPECT_EQ(visited.back(), &sp[19]);
    Sphere fresh;
    visited.clear();
    sqtQGeneric(fresh, record);
    EXPECT_EQ(visited.size(), 20u);
}

} // namespace
