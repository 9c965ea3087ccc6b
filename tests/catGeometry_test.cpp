// The exact tests of footprints against selections, worked out by hand: rings across 180
// degrees, around and over the poles, edges that bulge beyond their vertices' latitudes, the
// smaller region whatever the vertex order; boxes and bands across 180 degrees and at the poles.
#include "catGeometry.h"
#include "catRecord.h"

#include "QV.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include <string>

namespace {

const double kDeg = 3.141592653589793 / 180;

CatShape footprint(const std::string &text) {
    CatShape s;
    EXPECT_EQ(catParseFootprint(text.c_str(), &s), 0) << text << ": " << QV_Errstr;
    return s;
}

CatShape rect(double lon1, double lat1, double lon2, double lat2) {
    CatShape s;
    EXPECT_EQ(catRectFromRequest(lon1, lat1, lon2, lat2, &s), 0);
    return s;
}

// The same ring in the reverse order, and with its first vertex repeated at the end.
std::string reversed(const std::string &text) {
    std::vector<std::string> parts;
    size_t p = 0, q;
    while ((q = text.find(',', p)) != std::string::npos) {
        parts.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    parts.push_back(text.substr(p));
    std::string out;
    for (size_t k = parts.size(); k-- > 0;)
        out += parts[k] + (k ? "," : "");
    return out;
}

TEST(CatGeometry, RingsMeetRectanglesAsDrawnOnTheSphere) {
    struct Case {
        const char *ring;
        double lon1, lat1, lon2, lat2;
        int meets;
        const char *why;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 175, -1, -175, 1, 1, "both across 180"},
        {"170 -10, -170 -10, -170 10, 170 10", 0, -1, 10, 1, 0, "the other side of the Earth"},
        {"170 -10, -170 -10, -170 10, 170 10", -175, 20, -160, 30, 0, "north of it"},
        {"170 -10, -170 -10, -170 10, 170 10", 100, -5, 171, 5, 1, "overlaps its west edge"},
        // The top edge bulges to 66.1 at longitude 0, the bottom one to 57.3.
        {"-40 60, 40 60, 40 50, -40 50", -1, 62, 1, 63, 1, "inside, above both top vertices"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 65, 1, 65.5, 1, "under the bulge of the top edge"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 66.5, 1, 67, 0, "above the bulge"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 51, 1, 52, 0, "below the bottom edge's bulge"},
        {"-40 60, 40 60, 40 50, -40 50", -50, 40, 50, 45, 0, "south of all"},
        {"-40 60, 40 60, 40 50, -40 50", -50, 40, 50, 70, 1, "around it"},
        // Around the north pole; edges bulge towards it.
        {"0 80, 90 80, 180 80, -90 80", 10, 89, 20, 90, 1, "at the pole"},
        {"0 80, 90 80, 180 80, -90 80", 40, 81.5, 50, 82, 0, "under an edge bulging to 82.9"},
        {"0 80, 90 80, 180 80, -90 80", 40, 83, 50, 84, 1, "above that edge"},
        {"0 80, 90 80, 180 80, -90 80", 40, 60, 50, 70, 0, "south of it"},
        {"0 80, 90 80, 180 80, -90 80", -180, 60, 180, 70, 0, "a band south of it"},
        {"0 80, 90 80, 180 80, -90 80", -180, 60, 180, 80, 1, "a band reaching its corners"},
        // One edge runs over the pole along meridians 0 and 180.
        {"0 80, 180 80, 90 60", 80, 89, 100, 89.5, 1, "on its side of the pole"},
        {"0 80, 180 80, 90 60", -100, 89, -80, 89.5, 0, "across the pole"},
        {"0 80, 180 80, 90 60", -100, 89, -80, 90, 1, "touching the pole on its edge"},
        // Around the south pole, the smaller region whatever the order.
        {"0 -75, -120 -75, 120 -75", 30, -89, 31, -88, 1, "near the south pole"},
        {"0 -75, -120 -75, 120 -75", 30, 0, 31, 1, 0, "at the equator"},
        // A thin sliver across 180 and a rectangle across 180 that holds it.
        {"179.9 0, -179.9 0, -179.9 0.1", 179, -1, -179, 1, 1, "around a sliver"},
    };
    for (const Case &c : cases)
        for (const std::string &text :
             {std::string(c.ring), reversed(c.ring),
              std::string(c.ring) + ", " +
                  std::string(c.ring).substr(0, std::string(c.ring).find(','))}) {
            CatShape f = footprint(text);
            CatShape r = rect(c.lon1, c.lat1, c.lon2, c.lat2);
            EXPECT_EQ(catMeetsSelection(f, r), c.meets)
                << c.why << ": " << text << " against " << c.lon1 << "," << c.lat1 << "," << c.lon2
                << "," << c.lat2;
        }
}

TEST(CatGeometry, RingsAndBoxesContainPoints) {
    struct Case {
        const char *footprint;
        double lon, lat;
        int inside;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 180, 0, 1},
        {"170 -10, -170 -10, -170 10, 170 10", -180, 5, 1},
        {"170 -10, -170 -10, -170 10, 170 10", 0, 0, 0},
        {"0 80, 90 80, 180 80, -90 80", 123, 90, 1},
        {"0 80, 90 80, 180 80, -90 80", 0, 70, 0},
        {"0 10, 120 10, -120 10", 0, 90, 1},
        {"0 10, 120 10, -120 10", 0, -90, 0},
        {"0 -75, -120 -75, 120 -75", 45, -90, 1},
        // On the meridian of a vertex and through the reference point's side of the ring.
        {"0 -75, 120 -75, -120 -75", 0, 0, 0},
        {"0 -75, 120 -75, -120 -75", 0, -60, 0},
        {"0 -75, 120 -75, -120 -75", 180, -85, 1},
        {"0 -75, 120 -75, -120 -75", 180, 10, 0},
        {"0 -75, 120 -75, -120 -75", 0, -75, 1},
        // On an edge and at a vertex: the boundary belongs to the footprint.
        {"0 0, 10 0, 10 10, 0 10", 5, 0, 1},
        {"0 0, 10 0, 10 10, 0 10", 0, 5, 1},
        {"0 0, 10 0, 10 10, 0 10", 10, 10, 1},
        {"0 0, 10 0, 10 10, 0 10", 5, -0.001, 0},
        {"0 80, 180 80, 90 60", 90, 85, 1},
        {"0 80, 180 80, 90 60", -90, 85, 0},
        {"box 170 -10 -170 10", -175, 0, 1},
        {"box 170 -10 -170 10", 175, 10, 1},
        {"box 170 -10 -170 10", 0, 0, 0},
        {"box -180 80 180 90", 77, 89, 1},
        {"box 0 80 10 90", 150, 90, 1},
        {"box 0 80 10 90", 150, 89, 0},
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.footprint), p;
        ASSERT_EQ(catPointFromRequest(c.lon, c.lat, &p), 0);
        EXPECT_EQ(catMeetsSelection(f, p), c.inside)
            << c.footprint << " at " << c.lon << "," << c.lat;
    }
}

TEST(CatGeometry, BoxesMeetBands) {
    struct Case {
        const char *box;
        double lon1, lat1, lon2, lat2;
        int meets;
    } cases[] = {
        {"box 170 -10 -170 10", 175, -1, 176, 1, 1},
        {"box 170 -10 -170 10", -175, -1, -174, 1, 1},
        {"box 170 -10 -170 10", 160, -1, 169, 1, 0},
        {"box 170 -10 -170 10", -171, -1, 160, 1, 1}, // the band runs east across 0 to 160
        {"box 170 -10 -170 10", -169, -1, 169, 1, 0}, // ... and this one stops short of 170
        {"box 170 -10 -170 10", 100, 10, 170, 20, 1}, // touching at a corner
        {"box 0 80 10 90", 100, 85, 110, 90, 1},      // sharing only the pole
        {"box 0 80 10 90", 100, 85, 110, 89, 0},
        {"box -180 -90 180 90", 3, 4, 5, 6, 1},
        {"box 0 0 10 10", 10, 10, 0, 0, 1},   // from 10 east round to 0: all but (0, 10)
        {"box 0 0 10 10", 11, 0, 359, 10, 0}, // 11 east to -1
        {"box 0 0 10 10", -180, -10, 180, -1, 0},
        {"box 0 0 10 10", -10, 0, 360, 1, 1}, // a span beyond a turn is every longitude
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.box), r;
        ASSERT_EQ(catRectFromRequest(c.lon1, c.lat1, c.lon2, c.lat2, &r), 0)
            << c.lon1 << "," << c.lon2;
        EXPECT_EQ(catMeetsSelection(f, r), c.meets)
            << c.box << " against " << c.lon1 << "," << c.lat1 << "," << c.lon2 << "," << c.lat2;
    }
}

TEST(CatGeometry, BoundsHoldTheEdgesWithTheirBulges) {
    const double top = atan(tan(10 * kDeg) / cos(10 * kDeg)) / kDeg;
    const double bulge = atan(tan(60 * kDeg) / cos(40 * kDeg)) / kDeg;
    struct Case {
        const char *ring;
        double w, width, s, n;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 170, 20, -top, top},
        {"0 80, 90 80, 180 80, -90 80", -180, 360, 80, 90},
        {"-40 60, 40 60, 40 50, -40 50", -40, 80, 50, bulge},
        {"0 -75, 120 -75, -120 -75", -180, 360, -90, -75},
        {"0 80, 180 80, 90 60", -180, 360, 60, 90},
        {"-179 1, -177 1, 175 5, 170 0", 170, 13, 0, 5.0},
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.ring);
        CatBox b;
        catShapeBounds(f, &b);
        EXPECT_NEAR(b.w, c.w, 1e-9) << c.ring;
        EXPECT_NEAR(b.width, c.width, 1e-9) << c.ring;
        EXPECT_NEAR(b.s, c.s, 1e-9) << c.ring;
        EXPECT_NEAR(b.n, c.n, 1e-6) << c.ring;
        // Every point along every edge lies in the box.
        for (size_t i = 0; i < f.v.size(); ++i) {
            const Sqt_Point &a = f.v[i], &e = f.v[(i + 1) % f.v.size()];
            for (int k = 0; k <= 100; ++k) {
                double t = k / 100.0;
                double x = a.x * (1 - t) + e.x * t, y = a.y * (1 - t) + e.y * t,
                       z = a.z * (1 - t) + e.z * t;
                double lon = atan2(y, x) / kDeg, lat = atan2(z, hypot(x, y)) / kDeg;
                CatShape p, box;
                catShapeFromBox(b, &box);
                ASSERT_EQ(catPointFromRequest(lon, std::clamp(lat, -90.0, 90.0), &p), 0);
                EXPECT_TRUE(catMeetsSelection(box, p) || lat > b.n - 1e-7 || lat < b.s + 1e-7)
                    << c.ring << " edge " << i << " at " << lon << "," << lat;
            }
        }
    }
}

TEST(CatGeometry, BadFootprintsAreRefusedWithTheirReason) {
    struct Case {
        const char *text, *reason;
    } cases[] = {
        {"0 0, 1 1", "a ring needs at least three distinct vertices"},
        {"0 0, 1 1, 0 0", "a ring needs at least three distinct vertices"},
        {"0 0, 1 1, 1 1, 1 1", "a ring needs at least three distinct vertices"},
        {"0 0, 181 1, 2 2", "vertex 2 lies outside -180..180, -90..90"},
        {"0 0, 1 91, 2 2", "vertex 2 lies outside -180..180, -90..90"},
        {"0 0, 180 0, 90 45", "the edge from vertex 1 joins antipodal points"},
        {"0 0, 10 10, 10 0, 0 10", "the edges from vertices 1 and 3 cross"},
        {"0 0, 1 x", "vertex 2 is not two numbers \"lon lat\""},
        {"0 0; 1 1; 2 2", "vertex 1 is not followed by a comma"},
        {"0 0, 1 1, nan 2", "vertex 3 is not two numbers \"lon lat\""},
        {"box 1 2 3", "a box needs four numbers W S E N"},
        {"box 1 2 3 4 5", "a box needs four numbers W S E N"},
        {"box 0 10 10 0", "box latitudes must lie between -90 and 90, south before north"},
        {"box 0 0 190 10", "box longitudes must lie between -180 and 180"},
        {"", "vertex 1 is not two numbers \"lon lat\""},
    };
    for (const Case &c : cases) {
        CatShape s;
        EXPECT_EQ(catParseFootprint(c.text, &s), -1) << c.text;
        EXPECT_STREQ(QV_Errstr, c.reason) << c.text;
    }
}

TEST(CatGeometry, StoredFootprintsComeBackAsTheyWere) {
    for (const char *text : {"170 -10, -170 -10, -170 10, 170 10", "0 -75, -120 -75, 120 -75",
                             "box 170 -10 -170 10", "box -180 -90 180 90", "box 5 5 5 6"}) {
        CatShape a = footprint(text), b;
        std::string blob = catEncodeFootprint(a);
        ASSERT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &b), 0);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.lon, a.lon);
        EXPECT_EQ(b.lat, a.lat);
        EXPECT_EQ(b.box.w, a.box.w);
        EXPECT_EQ(b.box.width, a.box.width);
        EXPECT_EQ(b.box.s, a.box.s);
        EXPECT_EQ(b.box.n, a.box.n);
        // Every cut of the stored form is refused, never read past.
        for (size_t n = 0; n < blob.size(); ++n)
            EXPECT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), n, &b), -1) << n;
    }
}

TEST(CatGeometry, RequestRectanglesAndPointsInRange) {
    CatShape s;
    EXPECT_EQ(catRectFromRequest(0, 91, 10, 10, &s), -1);
    EXPECT_EQ(catRectFromRequest(-361, 0, 10, 10, &s), -1);
    EXPECT_EQ(catPointFromRequest(0, -90.5, &s), -1);
    EXPECT_EQ(catPointFromRequest(400, 0, &s), -1);
    ASSERT_EQ(catRectFromRequest(170, 10, -170, -10, &s), 0);
    EXPECT_EQ(s.box.w, 170);
    EXPECT_EQ(s.box.width, 20);
    EXPECT_EQ(s.box.s, -10);
    EXPECT_EQ(s.box.n, 10);
    ASSERT_EQ(catRectFromRequest(-180, 0, 180, 1, &s), 0);
    EXPECT_EQ(s.box.width, 360);
}

} // namespace
