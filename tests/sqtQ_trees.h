// Helpers for tests on spheres of quadtrees: a sphere that releases itself, the terminal nodes
// by plain recursion (independent of the library's walks), names in the compact form, and the
// trixel that holds a point.
#pragma once

#include "sqtFuncs.h"
#include "sqtGeometry.h"
#include "sqtInOut.h"
#include "sqtLocation.h"
#include "sqtQConcom.h"
#include "sqtQTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sqtq_test {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180;

// Mesh tables and the node pool, ready for every test.
class MeshEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        sqt_icosinit();
        sqtQ_init();
    }
};

struct Sphere {
    SqtSqt s;
    Sphere() : s(sqtQNewsphere()) {}
    ~Sphere() { sqtQ_freesphere(s); }
    Sphere(const Sphere &) = delete;
    Sphere &operator=(const Sphere &) = delete;
    operator SqtSqt() const { return s; }
};

// Terminal nodes in pre-order (children 1 to 4), roots in index order.
inline std::vector<SqtQnode *> terminals(SqtSqt sphere) {
    std::vector<SqtQnode *> out;
    std::function<void(SqtQnode *)> rec = [&](SqtQnode *q) {
        if (!q->body.nonterm) {
            out.push_back(q);
            return;
        }
        for (int i = 1; i <= 4; ++i)
            rec(q->sons[i]);
    };
    for (int r = 0; r < 20; ++r)
        rec(&sphere[r]);
    return out;
}

inline int countNonterminals(SqtSqt sphere) {
    int n = 0;
    std::function<void(SqtQnode *)> rec = [&](SqtQnode *q) {
        if (!q->body.nonterm)
            return;
        n++;
        for (int i = 1; i <= 4; ++i)
            rec(q->sons[i]);
    };
    for (int r = 0; r < 20; ++r)
        rec(&sphere[r]);
    return n;
}

inline std::string nameOf(SqtSqt sphere, SqtQnode *q) {
    Sqt_Trixel t;
    char buf[40];
    sq_Q2tr(sphere, q, &t);
    sqtOutput(&t, buf);
    return buf;
}

inline std::string nameOf(const Sqt_Trixel &t) {
    char buf[40];
    sqtOutput(&t, buf);
    return buf;
}

// The names of the terminal nodes of the given colour.
inline std::set<std::string> namesOfColor(SqtSqt sphere, int color) {
    std::set<std::string> out;
    for (SqtQnode *q : terminals(sphere))
        if (q->body.color == color)
            out.insert(nameOf(sphere, q));
    return out;
}

// The depth-level trixel holding the unit vector v.
inline std::string trixelOf(const double *v, int level) {
    Sqt_Trixel t;
    t.center[0] = v[0];
    t.center[1] = v[1];
    t.center[2] = v[2];
    sq_tra(&t, level);
    return nameOf(t);
}

// The depth-level trixel holding (lat, lon) in degrees.
inline std::string trixelAt(double lat, double lon, int level) {
    double v[3];
    ll2xyz(lon, lat, v);
    return trixelOf(v, level);
}

// The node of sphere standing for the compact name (which must exist), by insertion.
inline SqtQnode *mark(SqtSqt sphere, const std::string &name, int color = 42) {
    Sqt_Trixel t;
    sqtInput(name.c_str(), &t);
    SqtQnode *q = sq_insert(&t, sphere);
    q->body.color = (SqtQcolor)color;
    return q;
}

// The terminal node covering (lat, lon) in degrees.
inline SqtQnode *nodeAt(SqtSqt sphere, double lat, double lon) {
    Sqt_Trixel t;
    int dif;
    ll2xyz(lon, lat, t.center);
    sq_tra(&t, 31);
    return sq_tr2Q(sphere, &t, &dif);
}

} // namespace sqtq_test
