// Connected components: labels against a plain breadth-first search over the terminal nodes with
// the same neighbourhood rule (foreground through shared corners, background through shared
// edges), the small cases of that rule, final labels as the smallest provisional label, growth of
// the label table past 8002 labels, the label field's limit, and the release of a sphere.
#include "sqtQConcom.h"

#include "sqtQShapes.h"
#include "sqtQ_trees.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace sqtq_test;

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new MeshEnv);

// Components of the terminal nodes by breadth-first search. Two terminal nodes of one colour are
// linked when either finds the other among the nodes covering its neighbours of its own level
// (corner neighbours for foreground, edge neighbours for background). Returns the component index
// of every node; nodes without any link get -1.
std::map<SqtQnode *, int> bfsComponents(SqtSqt sphere) {
    std::map<SqtQnode *, std::set<SqtQnode *>> adj;
    for (SqtQnode *p : terminals(sphere)) {
        SqtQnode *nb[12];
        int n = p->body.color == 42 ? sq_Q12nbrs(sphere, p, nb) : sq_Qnbrs(sphere, p, nb);
        for (int i = 0; i < n; ++i)
            if (!nb[i]->body.nonterm && nb[i]->body.color == p->body.color) {
                adj[p].insert(nb[i]);
                adj[nb[i]].insert(p);
            }
    }
    std::map<SqtQnode *, int> comp;
    int next = 0;
    for (SqtQnode *p : terminals(sphere)) {
        if (comp.count(p))
            continue;
        if (adj[p].empty()) {
            comp[p] = -1;
            continue;
        }
        std::queue<SqtQnode *> todo;
        todo.push(p);
        comp[p] = next;
        while (!todo.empty()) {
            SqtQnode *q = todo.front();
            todo.pop();
            for (SqtQnode *n : adj[q])
                if (!comp.count(n)) {
                    comp[n] = next;
                    todo.push(n);
                }
        }
        next++;
    }
    return comp;
}

// The labelling partitions the terminal nodes as the search does, label 0 exactly for the nodes
// without links, and distinct labels for distinct components.
void expectSameAsSearch(SqtSqt sphere, const std::string &why) {
    std::map<SqtQnode *, int> comp = bfsComponents(sphere);
    std::map<int, int> labelOfComp, compOfLabel;
    for (auto [q, c] : comp) {
        int l = q->body.complabel;
        if (c < 0) {
            EXPECT_EQ(l, 0) << why << " " << nameOf(sphere, q);
            continue;
        }
        ASSERT_NE(l, 0) << why << " " << nameOf(sphere, q);
        auto [it, fresh] = labelOfComp.emplace(c, l);
        EXPECT_EQ(it->second, l) << why << ": one component, two labels";
        auto [jt, fresh2] = compOfLabel.emplace(l, c);
        EXPECT_EQ(jt->second, c) << why << ": one label, two components";
    }
}

TEST(SqtQConcom, LabelsMatchBreadthFirstSearch) {
    std::mt19937 rng(90210);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n = 0; n < 24; ++n) {
        Sphere sp;
        int level = 2 + n % 5;
        // A random polygon, a random box and a few stray marks and splits.
        int nv = 3 + rng() % 6;
        std::vector<double> lats, lons;
        double clat = 1.2 * u(rng), clon = 3 * u(rng);
        for (int i = 0; i < nv; ++i) {
            lats.push_back(clat + 0.4 * u(rng));
            lons.push_back(clon + 0.6 * u(rng));
        }
        sqtQpolyR(sp, level, lats.data(), lons.data(), nv);
        double a = 1.4 * u(rng), o = 3 * u(rng);
        sqtQRangeR(sp, level, a, o, a + 0.3, o + 0.5);
        for (int i = 0; i < 10; ++i) {
            double v[3] = {u(rng), u(rng), u(rng)};
            mark(sp, trixelOf(v, level + rng() % 3), rng() % 2 ? 42 : 0);
        }
        sqtComponents(sp);
        expectSameAsSearch(sp, "seed 90210 case " + std::to_string(n));
    }
}

TEST(SqtQConcom, NeighbourhoodRuleCases) {
    {
        // A fresh sphere is one background component.
        Sphere sp;
        sqtComponents(sp);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(sp.s[i].body.complabel, 1);
        testing::internal::CaptureStdout();
        con_dump();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[ i ]: dat ind col\n==================\n[  1]:   1   0   0\n");
    }
    {
        // One foreground trixel alone keeps 0.
        Sphere sp;
        SqtQnode *q = mark(sp, "7:1234");
        sqtComponents(sp);
        EXPECT_EQ(q->body.complabel, 0);
        EXPECT_NE(sp.s[0].body.complabel, 0);
    }
    {
        // The corner children of a trixel touch each other only at corners: one foreground
        // component. The centre child between them is enclosed on all three edges: it keeps 0.
        Sphere sp;
        SqtQnode *a = mark(sp, "3:21"), *b = mark(sp, "3:22"), *c = mark(sp, "3:23");
        SqtQnode *centre = sp.s[2].sons[2]->sons[4];
        sqtComponents(sp);
        EXPECT_NE(a->body.complabel, 0);
        EXPECT_EQ(b->body.complabel, a->body.complabel);
        EXPECT_EQ(c->body.complabel, a->body.complabel);
        EXPECT_EQ(centre->body.complabel, 0);
        expectSameAsSearch(sp, "enclosed centre");
    }
    {
        // A diagonal outline: a closed ring of trixels touching at corners separates the
        // background inside it from the background outside, although they meet at corners.
        Sphere sp;
        sqtQGeovector(sp, 5, 10, 10, 20, 30);
        sqtQGeovector(sp, 5, 20, 30, 5, 35);
        sqtQGeovector(sp, 5, 5, 35, 10, 10);
        sqtComponents(sp);
        SqtQnode *in = nodeAt(sp, 12, 25), *out = nodeAt(sp, 30, 20);
        EXPECT_EQ(in->body.color, 0);
        EXPECT_NE(in->body.complabel, 0);
        EXPECT_NE(in->body.complabel, out->body.complabel);
        expectSameAsSearch(sp, "ring");
    }
}

TEST(SqtQConcom, FinalLabelIsTheSmallestProvisionalOne) {
    // Two spheres built alike: one gets only the first pass, the other the whole labelling.
    // A labelling of a third sphere before makes the first pass start at 2, one above the
    // numbering of sqtComponents.
    auto build = [](Sphere &sp) {
        const double lats[] = {0.2, 0.3, 0.6, 0.25}, lons[] = {0.1, 0.7, 0.4, -0.3};
        sqtQpolyR(sp, 5, lats, lons, 4);
        sqtQRangeR(sp, 4, -0.8, 1.0, -0.4, 1.9);
    };
    Sphere a, b, fresh;
    build(a);
    build(b);
    sqtComponents(fresh);
    sqtQConcom(a);
    sqtComponents(b);
    std::vector<SqtQnode *> ta = terminals(a), tb = terminals(b);
    ASSERT_EQ(ta.size(), tb.size());
    std::map<int, int> smallest; // final label -> smallest provisional label - 1
    bool merged = false;
    for (size_t i = 0; i < ta.size(); ++i) {
        int fin = tb[i]->body.complabel, prov = ta[i]->body.complabel;
        ASSERT_EQ(fin == 0, prov == 0);
        if (fin == 0)
            continue;
        auto [it, fresh_] = smallest.emplace(fin, prov - 1);
        if (!fresh_ && it->second != prov - 1)
            merged = true;
        if (prov - 1 < it->second)
            it->second = prov - 1;
    }
    EXPECT_TRUE(merged) << "no component had two provisional labels";
    for (auto [fin, small] : smallest)
        EXPECT_EQ(fin, small);
}

// For every trixel T of the given level in the first nfaces faces, the two trixels T.444 and
// T.441: they share an edge and lie strictly inside T, so each pair is its own foreground
// component.
void markPairs(Sphere &sp, int level, int nfaces) {
    long per = 1L << (2 * level);
    for (long off = 0; off < nfaces * per; ++off) {
        Sqt_Trixel t;
        sq_off2tr(off, level, &t);
        std::string name = nameOf(t);
        mark(sp, name + "444");
        mark(sp, name + "441");
    }
}

TEST(SqtQConcom, LabelTableGrowsPast8002Labels) {
    Sphere sp;
    markPairs(sp, 5, 10);
    testing::internal::CaptureStderr();
    sqtComponents(sp);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("sqt Warning: \"label generated = 8000\""), std::string::npos);
    EXPECT_NE(err.find("sqt Warning: \"label generated = 8001\"\n"), std::string::npos);
    std::set<int> labels;
    for (SqtQnode *q : terminals(sp))
        if (q->body.color == 42)
            labels.insert(q->body.complabel);
    EXPECT_EQ(labels.size(), 10240u);
    EXPECT_FALSE(labels.count(0));
    EXPECT_GT(*labels.rbegin(), 8002);
    expectSameAsSearch(sp, "pairs");
}

TEST(SqtQConcom, MoreLabelsThanTheNodeFieldHoldsEndTheProcess) {
    // 32768 foreground pairs need more labels than a 16-bit label field can carry.
    EXPECT_EXIT(
        {
            Sphere sp;
            markPairs(sp, 6, 8);
            sqtComponents(sp);
        },
        testing::ExitedWithCode(1), "sqt Panic: \"label table full\"\n$");
}

TEST(SqtQConcom, FreeingReturnsEveryNodeToThePool) {
    sqtQ_init();
    SqtSqt sp = sqtQNewsphere();
    sqtQGeovector(sp, 6, 0, 0, 20, 30);
    sqtQ_freesphere(sp);
    testing::internal::CaptureStdout();
    sqtQ_ck();
    std::string out = testing::internal::GetCapturedStdout();
    int alloced = 0, avail = 0;
    ASSERT_EQ(sscanf(out.c_str(), "Q Nodes ok (%d alloced)(%d on avail)", &alloced, &avail), 2)
        << out;
    EXPECT_GT(alloced, 100);
    EXPECT_EQ(avail, alloced);
    sqtQ_freesphere(nullptr);
}

} // namespace
