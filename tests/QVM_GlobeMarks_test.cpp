// The globe's projections: orthographic with its longitude wrap and hidden side, polar
// stereographic in both views, and the positions that have no pixel.
#include "QVM_GlobeMarks.h"

#include "QVM_Globe.h"

#include <gtest/gtest.h>

namespace {

struct Placement {
    double lon, lat;
    int status, x, y; // x, y only when status is not QVM_NOPOS
};

void settings(int orthoOn, double centerlat, double centerlon, double radius = 100) {
    QVM_ortho = orthoOn;
    QVM_stereo = !orthoOn;
    QVM_radius = radius;
    QVM_centerlat = centerlat;
    QVM_centerlon = centerlon;
    QVM_width = 200;
    QVM_height = 200;
}

void check(const Placement &p, bool orthographic) {
    SCOPED_TRACE(testing::Message() << "lon " << p.lon << " lat " << p.lat);
    int x = -12345, y = -12345;
    int status = orthographic ? QVM_LatLonToOrthoXY(p.lat, p.lon, &x, &y)
                              : QVM_stereoLatLontoXY(p.lat, p.lon, &x, &y);
    EXPECT_EQ(status, p.status);
    if (p.status == QVM_NOPOS) {
        EXPECT_EQ(x, -12345);
        EXPECT_EQ(y, -12345);
    } else {
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
}

TEST(GlobeProjection, Orthographic) {
    settings(1, 0, 0);
    const Placement centred[] = {
        {0, 0, 0, 100, 100},    {90, 0, 0, 200, 100},
        {0, 45, 0, 100, 30},    // outy 70.71 truncates to 70
        {-45, -30, 0, 39, 149}, // outy -49.999... truncates to -49
        {180, 0, -1, 100, 100}, // hidden side, still placed inside the disc
        {120, 30, -1, 175, 51}, // hidden side away from the antipode; outy 49.999... gives 49
    };
    for (const Placement &p : centred)
        check(p, true);
    // Centred on 170 the difference to -170 wraps to 20 degrees.
    settings(1, 0, 170);
    check({-170, 0, 0, 134, 100}, true);
    settings(1, 0, -170);
    check({170, 0, 0, 66, 100}, true);
    // A new centre latitude replaces the cached sine and cosine.
    settings(1, 90, 0);
    check({0, 0, 0, 100, 200}, true);
    check({0, 90, 0, 100, 100}, true);
    settings(1, 0, 0);
    check({0, 45, 0, 100, 30}, true);
    // Offsets no int holds are no position.
    settings(1, 0, 0, 1e300);
    check({90, 0, QVM_NOPOS, 0, 0}, true);
}

TEST(GlobeProjection, PolarStereographic) {
    settings(0, 90, 0);
    const Placement north[] = {
        {0, 0, 0, 100, 200},
        {90, 0, 0, 200, 100},
        {0, 90, 0, 100, 100},
        {180, 45, 0, 100, 59},
        {0, -90, QVM_NOPOS, 0, 0},         // the opposite pole
        {0, -89.9999999, QVM_NOPOS, 0, 0}, // beyond any pixel
    };
    for (const Placement &p : north)
        check(p, false);
    // Any centre latitude of 0 or more is the north view.
    settings(0, 0, 0);
    check({0, 0, 0, 100, 200}, false);
    for (double centerlon : {0.0, 123.0}) {
        settings(0, -90, centerlon);
        check({0, 0, 0, 100, 0}, false);
        check({90, 0, 0, 200, 100}, false);
        check({0, -90, 0, 100, 100}, false);
        check({0, 90, QVM_NOPOS, 0, 0}, false);
    }
}

} // namespace
