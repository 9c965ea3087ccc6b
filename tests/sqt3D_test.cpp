// The camera: world-to-camera transforms for the three kinds of direction, the pinhole
// projection, the viewport mapping and the aspect correction of the data window, and the
// rotation about an axis against the rotation formula.
#include "sqt3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

void expectVec(const double *got, double x, double y, double z, const char *why) {
    EXPECT_NEAR(got[0], x, 1e-12) << why;
    EXPECT_NEAR(got[1], y, 1e-12) << why;
    EXPECT_NEAR(got[2], z, 1e-12) << why;
}

TEST(Sqt3D, World2CamPutsTheDirectionOnPlusZ) {
    struct Case {
        double pos[3], dir[3];
        double point[3];  // a world point
        double expect[3]; // its camera coordinates
        const char *why;
    } cases[] = {
        {{0, -5, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 5}, "origin seen from -y"},
        {{0, -5, 0}, {0, 1, 0}, {1, -5, 0}, {1, 0, 0}, "world +x stays camera +x"},
        {{0, -5, 0}, {0, 1, 0}, {0, -5, 1}, {0, 1, 0}, "world up becomes camera +y"},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, "direction along +x"},
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, "straight up: no horizontal turn"},
        {{1, 2, 3}, {0, 0, -2}, {1, 2, 0}, {0, 0, 3}, "straight down, not unit"},
        {{1, 1, 1}, {-1, -1, -1}, {0, 0, 0}, {0, 0, std::sqrt(3.0)}, "oblique towards origin"},
    };
    for (const Case &c : cases) {
        Matrix m;
        double out[3];
        World2Cam(c.pos, c.dir, m);
        TransformXYZ(m, c.point, out);
        expectVec(out, c.expect[0], c.expect[1], c.expect[2], c.why);
        // The camera position itself always goes to the origin, and the fourth row is (0 0 0 1).
        TransformXYZ(m, c.pos, out);
        expectVec(out, 0, 0, 0, c.why);
        EXPECT_EQ(m[3][0], 0.0);
        EXPECT_EQ(m[3][3], 1.0);
    }
}

TEST(Sqt3D, PerspectiveDividesByDepth) {
    Matrix id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double p[3][4], uv[3];
    Cam2Perspective(id, p, 2.0);
    const double cam[3] = {1, 1, 4};
    ProjectXYZ(p, cam, uv);
    expectVec(uv, 0.5, 0.5, 1, "focus 2, point (1 1 4)");

    // With a real camera the product includes the rigid part: a point 5 ahead and 1 to the right.
    Matrix rigid;
    const double pos[3] = {0, -5, 0}, dir[3] = {0, 1, 0}, world[3] = {1, 0, 0};
    World2Cam(pos, dir, rigid);
    Cam2Perspective(rigid, p, 10.0);
    ProjectXYZ(p, world, uv);
    expectVec(uv, 2, 0, 1, "focus 10 through World2Cam");
}

TEST(Sqt3D, ViewportMappingAndAspect) {
    Imaging im{};
    SqtViewportAttributes(&im, 100, 100);
    Sqt3DWindow(&im);
    EXPECT_EQ(im.viewport.w, 100);
    EXPECT_EQ(im.datawindow.dx, 2.0);
    struct {
        double u, v;
        int x, y;
    } px[] = {{-1, -1, 0, 100}, {1, 1, 100, 0}, {0, 0, 50, 50}, {-0.999, 0.999, 0, 1}};
    for (const auto &c : px) {
        int x = -7, y = -7;
        SqtUV2XY(&im, c.u, c.v, &x, &y);
        EXPECT_EQ(x, c.x) << c.u << "," << c.v;
        EXPECT_EQ(y, c.y) << c.u << "," << c.v;
    }
    // A point far outside the window saturates instead of overflowing.
    int x, y;
    SqtUV2XY(&im, 1e300, -1e300, &x, &y);
    EXPECT_EQ(x, 2147483647);
    EXPECT_EQ(y, 2147483647);

    struct {
        int w, h;
        double x0, x1, y0, y1;
    } asp[] = {{200, 100, -2, 2, -1, 1}, {100, 200, -1, 1, -2, 2}, {100, 100, -1, 1, -1, 1}};
    for (const auto &c : asp) {
        SqtViewportAttributes(&im, c.w, c.h);
        Sqt3DWindow(&im);
        SqtAspect(&im);
        const DataWindow &d = im.datawindow;
        EXPECT_DOUBLE_EQ(d.x0, c.x0) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(d.x1, c.x1) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(d.y0, c.y0) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(d.y1, c.y1) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(d.dx, c.x1 - c.x0);
        EXPECT_DOUBLE_EQ(d.dy, c.y1 - c.y0);
    }
}

TEST(Sqt3D, AboutTurnsByMinusTheGivenAngle) {
    Matrix m;
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    double out[3];
    Sqt3D_about(z, 0, 1, m);
    Sqt3D_mat_vec(m, x, out);
    expectVec(out, 0, -1, 0, "sinth 1");
    Sqt3D_about(z, 0, -1, m);
    Sqt3D_mat_vec(m, x, out);
    expectVec(out, 0, 1, 0, "sinth -1");

    // Against Rodrigues' formula for the right-handed turn by t (which sinth = -sin t gives),
    // on random axes, angles and points.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n = 0; n < 200; ++n) {
        double a[3] = {u(rng), u(rng), u(rng)};
        double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (len < 1e-3)
            continue;
        for (double &c : a)
            c /= len;
        double t = 3.2 * u(rng), p[3] = {u(rng), u(rng), u(rng)};
        Sqt3D_about(a, std::cos(t), -std::sin(t), m);
        Sqt3D_mat_vec(m, p, out);
        double dot = a[0] * p[0] + a[1] * p[1] + a[2] * p[2];
        double cr[3] = {a[1] * p[2] - a[2] * p[1], a[2] * p[0] - a[0] * p[2],
                        a[0] * p[1] - a[1] * p[0]};
        for (int i = 0; i < 3; ++i) {
            double want = p[i] * std::cos(t) + cr[i] * std::sin(t) + a[i] * dot * (1 - std::cos(t));
            EXPECT_NEAR(out[i], want, 1e-12) << "case " << n;
        }
        EXPECT_EQ(m[3][3], 1.0);
        EXPECT_EQ(m[0][3], 0.0);
    }
}

} // namespace
