// The flat map's position functions: equal steps across the base picture, edges at the margins,
// far-off values stuck to the edges.
#include "QVM_FlatAxes.h"

#include "QVM_Canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(FlatPosition, LongitudeAndLatitude) {
    QVM_MapWidth = 360;
    QVM_MapHeight = 180;
    struct Case {
        double deg;
        int pixel;
    };
    const Case lons[] = {{-180, 26}, {-179.5, 26}, {0, 206},     {10, 216},
                         {180, 386}, {200, 386},   {-1e300, 26}, {1e300, 386}};
    const Case lats[] = {{90, 17},   {89.5, 17}, {10, 97},      {0, 107},
                         {-10, 117}, {-90, 197}, {-1e300, 197}, {1e300, 17}};
    for (const Case &c : lons)
        EXPECT_EQ(QVM_LonToX(c.deg), c.pixel) << "lon " << c.deg;
    for (const Case &c : lats)
        EXPECT_EQ(QVM_LatToY(c.deg), c.pixel) << "lat " << c.deg;
    // Other picture sizes scale the steps: 100 columns for 360 degrees.
    QVM_MapWidth = 100;
    QVM_MapHeight = 50;
    EXPECT_EQ(QVM_LonToX(0), 76);
    EXPECT_EQ(QVM_LonToX(-100), 48);     // 80 * 100 / 360 = 22.2
    EXPECT_EQ(QVM_LatToY(-45), 17 + 37); // 135 * 50 / 180 = 37.5
}

} // namespace
