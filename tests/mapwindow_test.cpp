// Map windows on a tile file of the test's own making: a coastline ring across 180 degrees, a
// ring around the south pole and a few odd polylines at arc-minute positions. Positions are
// checked against the projections' formulas written out here (plate carree from the box, the
// orthographic projection on the sphere), lines against where those formulas put them, land and
// sea by pixel centre, and the whole-world window against zelworld's own plate map.
#include "mapwindow.h"

#include "gdblend.h"
#include "mapfill.h"
#include "wdbtile.h"
#include "worldview.h"

#include "cgi_runner.h"
#include "wdbtile_writer.h"

#include <gd.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double DEG = 0.017453292519943295;

struct Pt {
    double lon, lat;
};

// The polylines of the fixture, degrees; each lies inside one 20-degree tile.
std::vector<std::vector<Pt>> coastlines() {
    std::vector<std::vector<Pt>> lines;
    // The ring of latitudes 10..30 and longitudes 170..-170, cut at 180 as the tile files cut
    // it; a point every degree, so its sides follow parallels and meridians on the globe too.
    auto side = [](std::vector<Pt> *l, Pt a, Pt b) {
        int n = (int)std::ceil(std::max(std::fabs(b.lat - a.lat), std::fabs(b.lon - a.lon)));
        for (int i = 1; i <= n; i++)
            l->push_back({a.lon + (b.lon - a.lon) * i / n, a.lat + (b.lat - a.lat) * i / n});
    };
    std::vector<Pt> west = {{180, 30}}, east = {{-180, 10}};
    side(&west, {180, 30}, {170, 30});
    side(&west, {170, 30}, {170, 10});
    side(&west, {170, 10}, {180, 10});
    side(&east, {-180, 10}, {-170, 10});
    side(&east, {-170, 10}, {-170, 30});
    side(&east, {-170, 30}, {-180, 30});
    lines.push_back(west);
    lines.push_back(east);
    // Around the south pole at -75 degrees.
    for (int k = 0; k < 18; k++) {
        std::vector<Pt> ring = {{-180.0 + 20 * k, -75}};
        side(&ring, ring[0], {-160.0 + 20 * k, -75});
        lines.push_back(ring);
    }
    return lines;
}

// Open polylines of odd shapes at positions a record holds exactly (whole arc minutes), as
// borders: the fill reads coastlines only. The zigzag across 90 degrees east passes a globe's
// limb at every point when the globe looks at 0, 0; the line along 25 N crosses the ring's coast.
std::vector<std::vector<Pt>> borders() {
    return {{{1.25, 31.5}, {7.5, 48.75}, {19.5, 35}, {12.25, 30.5}},
            {{99, 1}, {81, 1}, {99, 10}, {81, 10}},
            {{165, 25}, {175, 25}},
            {{-139.5, -20.25}, {-121, -38}, {-138.75, -39.5}},
            {{61, 71}, {79.5, 89.5}, {62, 89}}};
}

// Every polyline of the fixture.
std::vector<std::vector<Pt>> allLines() {
    std::vector<std::vector<Pt>> lines = coastlines(), more = borders();
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The formulas, written from the box: plate carree with the longitude taken within half a turn
// of the box's middle; the orthographic projection on the sphere of the window's radius.
// Returns false for a point behind the globe.
bool formula(const MapWindow &w, Pt p, double *x, double *y) {
    if (w.projection == MAP_WINDOW_FLAT) {
        double mid = (w.w + w.e) / 2, lon = mid + std::remainder(p.lon - mid, 360.0);
        *x = (lon - w.w) * w.width / (w.e - w.w);
        *y = (w.n - p.lat) * w.height / (w.n - w.s);
        return true;
    }
    double f = p.lat * DEG, l = (p.lon - w.lon0) * DEG, f0 = w.lat0 * DEG, R = w.sphere_radius;
    double mx = R * std::cos(f) * std::sin(l);
    double my = R * (std::cos(f0) * std::sin(f) - std::sin(f0) * std::cos(f) * std::cos(l));
    double cosc = std::sin(f0) * std::sin(f) + std::cos(f0) * std::cos(f) * std::cos(l);
    *x = (mx - w.minx) * w.width / (w.maxx - w.minx);
    *y = (w.maxy - my) * w.height / (w.maxy - w.miny);
    return cosc >= 0;
}

MapWindow flat(double w, double s, double e, double n, int width, int height) {
    MapWindow m = mapWindowDefaults();
    m.w = w, m.s = s, m.e = e, m.n = n, m.width = width, m.height = height;
    return m;
}

// An orthographic window; the box in sphere radii.
MapWindow ortho(double lon0, double lat0, double x0, double y0, double x1, double y1, int width,
                int height) {
    MapWindow m = mapWindowDefaults();
    double R = m.sphere_radius;
    m.projection = MAP_WINDOW_ORTHO;
    m.lon0 = lon0, m.lat0 = lat0, m.width = width, m.height = height;
    m.minx = x0 * R, m.miny = y0 * R, m.maxx = x1 * R, m.maxy = y1 * R;
    return m;
}

struct WindowCase {
    MapWindow win;
    const char *what;
};

// Non-square pixels, across 180 degrees, past the poles, odd centres, a box off the centre.
std::vector<WindowCase> windows() {
    return {
        {flat(-180, -90, 180, 90, 720, 360), "flat, whole world"},
        {flat(-30, 20, 60, 55, 300, 100), "flat, non-square pixels"},
        {flat(160, 0, 195, 40, 210, 190), "flat, across 180 degrees"},
        {flat(-200, -100, 100, 100, 256, 256), "flat, past both poles"},
        {flat(50, 60, 90, 95, 123, 77), "flat, north pole inside the box"},
        {flat(1060, 25, 1110, 55, 90, 60), "flat, a box three turns east"},
        {ortho(0, 0, -1, -1, 1, 1, 301, 301), "globe, whole"},
        {ortho(173.3, 17.7, -1.1, -0.8, 1.3, 1.05, 400, 200), "globe, odd centre, non-square"},
        {ortho(-63.2, -71.9, -0.6, -0.5, 0.4, 0.9, 250, 333), "globe, southern centre, box"},
        {ortho(400.5, 89.99, -1, -1, 1, 1, 200, 240), "globe, centre near the pole, lon > 360"},
        {ortho(-1000, 10, -1, -1, 1, 1, 200, 200), "globe, centre three turns west"},
        {ortho(178, 22, -0.1, -0.05, 0.05, 0.1, 256, 256), "globe, zoomed onto the ring"},
        {ortho(0, 0, 0.95, -0.02, 1.01, 0.2, 120, 300), "globe, zoomed onto the limb"},
    };
}

class MapWindows : public testing::Test {
  protected:
    TempRoot root;
    std::string cwd;

    void SetUp() override {
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) ? buf : ".";
        root.writeSetup("VornaDistribDir " + root.at("data") + "\n");
        ASSERT_EQ(chdir(root.at("cgi-bin").c_str()), 0);
        WdbtileWriter file;
        for (int layer : {0, 2})
            for (const auto &line : layer == 0 ? coastlines() : borders()) {
                // Each in the tile that holds its middle, as the tile files keep a polyline in
                // the tile it lies in (the pieces of the ring end on 180 degrees from either side).
                std::vector<WdbPoint> pts;
                double lat = 0, lon = 0;
                for (Pt p : line) {
                    pts.push_back({p.lat, p.lon, 1});
                    lat += p.lat / line.size();
                    lon += p.lon / line.size();
                }
                file.polyline(WdbtileWriter::tileLat(lat), WdbtileWriter::tileLon(lon), layer, pts);
            }
        // A lake in the ring, 14..18 N and 172..178 E, its shore marked as layer 1's records
        // of a lake shore are.
        std::vector<WdbPoint> shore = {
            {14, 172, 1}, {18, 172, 1}, {18, 178, 1}, {14, 178, 1}, {14, 172, 0}};
        for (const WdbPoint &p : shore) {
            uint16_t rec[3];
            WdbtileWriter::encode(1, p, rec);
            file.record(5, 17, rec[0] | 0x0100, (int16_t)rec[1], (int16_t)rec[2]);
        }
        // A river whose peak at 58 N is a point of detail level 5, on a line along 50 N.
        file.polyline(7, 6, 1, {{50, -50, 1}, {58, -45, 5}, {50, -40, 0}});
        ASSERT_TRUE(file.write(root.at("data/WDBTILE")));
        resetTileStore();
    }
    void TearDown() override {
        resetTileStore();
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
};

// A palette picture of the window with the style's palette, background painted.
gdImagePtr picture(const MapWindow &w) {
    gdImagePtr im = gdImageCreate(w.width, w.height);
    EXPECT_EQ(mapWindowPalette(w, im), 0);
    gdImageFilledRectangle(im, 0, 0, w.width - 1, w.height - 1, 0);
    return im;
}

// Distance from (px, py) to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

struct Seg {
    double ax, ay, bx, by;
};

// The picture segments the formulas give for the fixture's lines: chords between projected
// vertices, both on the near side (or both on the far side for far). A flat segment that the
// longitude reduction splits across the window's seam is left out.
std::vector<Seg> expectedCoast(const MapWindow &w, bool far) {
    std::vector<Seg> segs;
    for (const auto &line : allLines())
        for (size_t k = 1; k < line.size(); k++) {
            double ax, ay, bx, by;
            bool na = formula(w, line[k - 1], &ax, &ay), nb = formula(w, line[k], &bx, &by);
            if (na != nb || na == far)
                continue;
            if (std::fabs(bx - ax) > w.width / 2.0 && w.projection == MAP_WINDOW_FLAT)
                continue;
            segs.push_back({ax, ay, bx, by});
        }
    return segs;
}

} // namespace

// mapWindowProject against the formulas, the near/far status, the way back, and the pixel
// convention: pixel (i, j)'s centre at w + (i + 0.5)(e - w)/W, n - (j + 0.5)(n - s)/H.
TEST_F(MapWindows, ProjectionFollowsTheFormulas) {
    for (const WindowCase &c : windows())
        for (double lat = -89.5; lat < 90; lat += 7.3)
            for (double lon = -539; lon < 540; lon += 13.7) {
                double x, y, fx, fy;
                bool near = formula(c.win, {lon, lat}, &fx, &fy);
                int st = mapWindowProject(c.win, lon, lat, &x, &y);
                ASSERT_EQ(st, near ? 0 : -1) << c.what << " " << lon << "," << lat;
                double tol = 1e-9 * (std::fabs(fx) + std::fabs(fy) + c.win.width);
                ASSERT_NEAR(x, fx, tol) << c.what << " " << lon << "," << lat;
                ASSERT_NEAR(y, fy, tol) << c.what << " " << lon << "," << lat;
                if (!near)
                    continue;
                double rlon, rlat;
                ASSERT_EQ(mapWindowUnproject(c.win, x, y, &rlon, &rlat), 0) << c.what;
                EXPECT_NEAR(rlat, lat, 1e-7) << c.what;
                if (std::fabs(lat) < 89) {
                    EXPECT_NEAR(std::remainder(rlon - lon, 360.0), 0, 1e-7) << c.what;
                }
            }
    MapWindow w = flat(170, -10, 190, 30, 40, 80);
    for (int i : {0, 7, 39})
        for (int j : {0, 41, 79}) {
            double lon, lat;
            ASSERT_EQ(mapWindowUnproject(w, i + 0.5, j + 0.5, &lon, &lat), 0);
            EXPECT_NEAR(std::remainder(lon - (170 + (i + 0.5) * 20 / 40), 360.0), 0, 1e-12);
            EXPECT_NEAR(lat, 30 - (j + 0.5) * 40 / 80, 1e-12);
        }
    // The box's edges are the picture's edges.
    double x, y;
    mapWindowProject(w, 170, 30, &x, &y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    mapWindowProject(w, -170, -10, &x, &y);
    EXPECT_NEAR(x, 40, 1e-12);
    EXPECT_NEAR(y, 80, 1e-12);
}

// Off the map, and what no window takes.
TEST_F(MapWindows, OffTheMapAndInvalidInput) {
    double lon, lat, x, y;
    MapWindow past = flat(0, -100, 40, 100, 40, 200);
    EXPECT_EQ(mapWindowUnproject(past, 10.5, 5.5, &lon, &lat), -1) << "north of the pole";
    EXPECT_EQ(mapWindowProject(past, 10, 95, &x, &y), -1);
    MapWindow globe = ortho(0, 0, -2, -2, 2, 2, 100, 100);
    EXPECT_EQ(mapWindowUnproject(globe, 2, 2, &lon, &lat), -1) << "outside the disc";
    EXPECT_EQ(mapWindowUnproject(globe, 50, 50, &lon, &lat), 0);
    EXPECT_EQ(mapWindowProject(globe, NAN, 0, &x, &y), -2);
    EXPECT_EQ(mapWindowUnproject(globe, 0, INFINITY, &lon, &lat), -2);

    auto with = [](MapWindow w, auto change) {
        change(w);
        return w;
    };
    const MapWindow bad[] = {
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.width = 0; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.e = w.w; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.e = 361; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.n = NAN; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.s = 20; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.gridinc = 0; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.style = 7; }),
        with(flat(0, 0, 10, 10, 10, 10), [](MapWindow &w) { w.projection = 2; }),
        with(globe, [](MapWindow &w) { w.maxx = w.minx; }),
        with(globe, [](MapWindow &w) { w.lat0 = INFINITY; }),
        with(globe, [](MapWindow &w) { w.sphere_radius = 0; }),
        with(globe, [](MapWindow &w) { w.miny = -1e308, w.maxy = 1e308; }),
    };
    for (const MapWindow &w : bad) {
        EXPECT_EQ(mapWindowValid(w), -1);
        EXPECT_EQ(mapWindowProject(w, 0, 0, &x, &y), -2);
        gdImagePtr im = gdImageCreate(10, 10);
        int layers[] = {MAP_LAYER_GRID};
        EXPECT_EQ(drawMapWindow(w, layers, 1, im), -1);
        gdImageDestroy(im);
    }
    // A picture of another size, an unknown layer, land in the lines style: nothing drawn.
    MapWindow w = flat(-180, -90, 180, 90, 40, 20);
    gdImagePtr im = picture(w), other = gdImageCreate(41, 20);
    int unknown[] = {MAP_LAYER_GRID, 99}, land[] = {MAP_LAYER_LAND}, grid[] = {MAP_LAYER_GRID};
    EXPECT_EQ(drawMapWindow(w, grid, 1, other), -1);
    EXPECT_EQ(drawMapWindow(w, unknown, 2, im), -1);
    EXPECT_EQ(drawMapWindow(w, land, 1, im), -1);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_EQ(gdImagePalettePixel(im, x, y), 0);
    gdImageDestroy(im);
    gdImageDestroy(other);
}

// Windows at the ends of what is taken draw every layer without harm (the sanitizer build
// watches the pixels written), and the scales past the limit are refused.
TEST_F(MapWindows, ExtremeWindowsDrawWithoutHarm) {
    const WindowCase extreme[] = {
        {flat(179.999999, 19.999999, 180.000001, 20.000001, 64, 64), "flat, two micro-degrees"},
        {flat(-180, -1000, 180, 1000, 5, 3), "flat, latitudes far past the poles"},
        {flat(-180, -90, 180, 90, 1, 1), "flat, one pixel"},
        {flat(0, 0, 1e-8, 1e-8, 2, 2), "flat, ten nanodegrees"},
        {ortho(170, 20, -1e-9, -1e-9, 1e-9, 1e-9, 16, 16), "globe, a centimetre"},
        {ortho(0, 0, 5, 5, 6, 6, 32, 32), "globe, a box beside the globe"},
        {ortho(0, 0, -1e6, -1e6, 1e6, 1e6, 40, 40), "globe, a dot in a huge box"},
        {ortho(12, 90, -1, -2, 1, 2, 1, 300), "globe, one column, centre on the pole"},
    };
    for (const WindowCase &c : extreme)
        for (int style : {STYLE_LINES, STYLE_FILLED}) {
            MapWindow w = c.win;
            w.style = style;
            w.backface = 1;
            ASSERT_EQ(mapWindowValid(w), 0) << c.what;
            gdImagePtr im = picture(w);
            std::vector<int> layers = {MAP_LAYER_GRID, MAP_LAYER_COASTLINES, MAP_LAYER_BOUNDARIES,
                                       MAP_LAYER_LAKES_RIVERS};
            if (style == STYLE_FILLED)
                layers.insert(layers.begin(), MAP_LAYER_LAND);
            EXPECT_EQ(drawMapWindow(w, layers.data(), (int)layers.size(), im), 0) << c.what;
            gdImageDestroy(im);
        }
    MapWindow tooFine = ortho(0, 0, -1e-12, -1e-12, 1e-12, 1e-12, 1000, 1000);
    EXPECT_EQ(mapWindowValid(tooFine), -1);
    MapWindow overflow = ortho(0, 0, -1, -1, 1, 1, 100, 100);
    overflow.sphere_radius = 1e300, overflow.minx = -1e-10, overflow.maxx = 1e-10;
    EXPECT_EQ(mapWindowValid(overflow), -1);
}

// Every drawn pixel of the coastlines and borders lies on a segment the formulas give, within the
// line's reach (a pixel of a line joins the pixels its ends fall in), and every vertex the formulas
// put inside the picture is drawn there; the far side only when asked, with the back pen. The write
// mode is the caller's again afterwards.
TEST_F(MapWindows, LinesAreDrawnWhereTheFormulasPutThem) {
    const double REACH = 1.5;
    for (const WindowCase &c : windows())
        for (int backface : {0, 1}) {
            if (backface && c.win.projection == MAP_WINDOW_FLAT)
                continue;
            MapWindow w = c.win;
            w.backface = backface;
            gdImagePtr im = picture(w);
            int layers[] = {MAP_LAYER_COASTLINES, MAP_LAYER_BOUNDARIES};
            gdSetMode(1, 0);
            ASSERT_EQ(drawMapWindow(w, layers, 2, im), 0) << c.what;
            EXPECT_EQ(gdCurrent.writemode, 1) << c.what;
            std::vector<Seg> front = expectedCoast(w, false), back = expectedCoast(w, true);
            // The far side's pixels only when it is asked for.
            std::vector<Seg> reach = front;
            if (backface)
                reach.insert(reach.end(), back.begin(), back.end());
            for (int j = 0; j < w.height; j++)
                for (int i = 0; i < w.width; i++) {
                    int px = gdImagePalettePixel(im, i, j);
                    if (px == 0)
                        continue;
                    double best = 1e9;
                    for (const Seg &s : reach)
                        best = std::min(best,
                                        segmentDistance(i + 0.5, j + 0.5, s.ax, s.ay, s.bx, s.by));
                    ASSERT_LE(best, REACH) << c.what << (backface ? ", far side" : "") << ": pixel "
                                           << i << "," << j << " colour " << px;
                }
            for (const std::vector<Seg> *segs : {&front, &back}) {
                if (segs == &back && !backface)
                    continue;
                for (const Seg &s : *segs) {
                    if (s.ax < 1 || s.ay < 1 || s.ax > w.width - 1 || s.ay > w.height - 1)
                        continue;
                    int i = (int)std::floor(s.ax), j = (int)std::floor(s.ay);
                    bool found = false;
                    for (int dj = -1; dj <= 1; dj++)
                        for (int di = -1; di <= 1; di++)
                            found = found || gdImagePalettePixel(im, i + di, j + dj) != 0;
                    ASSERT_TRUE(found) << c.what << ": vertex at " << s.ax << "," << s.ay;
                }
            }
            gdImageDestroy(im);
        }
}

// The grid's parallels and meridians run where the formulas put them: every grid pixel lies
// within the line's reach of a parallel or meridian, sampled finely.
TEST_F(MapWindows, GridFollowsTheFormulas) {
    for (const WindowCase &c : windows()) {
        MapWindow w = c.win;
        w.gridinc = 15;
        gdImagePtr im = picture(w);
        int layers[] = {MAP_LAYER_GRID};
        ASSERT_EQ(drawMapWindow(w, layers, 1, im), 0);
        // Picture points of the grid lines every 0.02 degrees, near side, and of the limb, in
        // cells of 2 x 2 pixels.
        const int cols = w.width / 2 + 5, rows = w.height / 2 + 5;
        std::vector<std::vector<std::pair<double, double>>> cell((size_t)cols * rows);
        auto put = [&](double x, double y) {
            if (x > -3 && y > -3 && x < w.width + 3 && y < w.height + 3)
                cell[(size_t)((int)(y + 4) / 2) * cols + (int)(x + 4) / 2].push_back({x, y});
        };
        auto add = [&](double lon, double lat) {
            double x, y;
            if (formula(w, {lon, lat}, &x, &y))
                put(x, y);
        };
        for (int g = -180; g < 180; g += 15)
            for (double t = -90; t <= 90; t += 0.02) {
                add(g, t);
                if (g > -90 && g < 90)
                    add(t * 2, g);
            }
        if (w.projection == MAP_WINDOW_ORTHO) {
            double rx = w.sphere_radius * w.width / (w.maxx - w.minx);
            double ry = w.sphere_radius * w.height / (w.maxy - w.miny);
            double ox = -w.minx * w.width / (w.maxx - w.minx),
                   oy = w.maxy * w.height / (w.maxy - w.miny);
            for (double a = 0; a < 2 * M_PI; a += 0.2 / std::max(rx, ry))
                put(ox + rx * std::cos(a), oy - ry * std::sin(a));
        }
        int drawn = 0;
        for (int j = 0; j < w.height; j++)
            for (int i = 0; i < w.width; i++) {
                if (gdImagePalettePixel(im, i, j) == 0)
                    continue;
                drawn++;
                double best = 1e9;
                int ci = (i + 4) / 2, cj = (j + 4) / 2;
                for (int dj = -1; dj <= 1; dj++)
                    for (int di = -1; di <= 1; di++)
                        for (auto [x, y] : cell[(size_t)(cj + dj) * cols + ci + di])
                            best = std::min(best, std::hypot(i + 0.5 - x, j + 0.5 - y));
                ASSERT_LE(best, 1.6) << c.what << ": grid pixel " << i << "," << j;
            }
        EXPECT_GT(drawn, 0) << c.what;
        gdImageDestroy(im);
    }
}

// A line on a pixel's edge lies in the pixel beyond it, whatever rounding does to its degrees:
// on a whole-world window of 2 pixels a degree every grid line runs along one column or row.
TEST_F(MapWindows, LinesOnPixelEdgesFallInThePixelBeyond) {
    MapWindow w = flat(-180, -90, 180, 90, 720, 360);
    w.gridinc = 10;
    gdImagePtr im = picture(w);
    int layers[] = {MAP_LAYER_GRID};
    ASSERT_EQ(drawMapWindow(w, layers, 1, im), 0);
    for (int lon = -170; lon < 180; lon += 10) {
        int x = 2 * (lon + 180), run = 0;
        for (int y = 0; y < 360; y++)
            run += gdImagePalettePixel(im, x, y) != 0;
        EXPECT_EQ(run, 360) << "meridian " << lon << " in column " << x;
    }
    for (int lat = -80; lat < 90; lat += 10) {
        int y = 2 * (90 - lat), run = 0;
        for (int x = 0; x < 720; x++)
            run += gdImagePalettePixel(im, x, y) != 0;
        EXPECT_EQ(run, 720) << "parallel " << lat << " in row " << y;
    }
    gdImageDestroy(im);
}

// Land and sea by each pixel's centre, through the formulas' inverse: the ring's inside is land,
// so is the south of -75 degrees, the rest sea, and the parts of the box past a pole or off the
// globe are space; pixels within two of a coast or the limb are not judged.
TEST_F(MapWindows, LandAndSeaByPixelCentre) {
    for (const WindowCase &c : windows()) {
        MapWindow w = c.win;
        w.style = STYLE_FILLED;
        gdImagePtr im = picture(w);
        int layers[] = {MAP_LAYER_LAND};
        ASSERT_EQ(drawMapWindow(w, layers, 1, im), 0) << c.what;
        auto classAt = [&](double x, double y) {
            double lon, lat;
            if (mapWindowUnproject(w, x, y, &lon, &lat) != 0)
                return (int)FILL_SPACE;
            bool ring = lat > 10 && lat < 30 && std::fabs(std::remainder(lon - 180, 360)) < 10;
            return ring || lat < -75 ? (int)FILL_LAND : (int)FILL_SEA;
        };
        // The lake is not drawn here, so its land is left alone: judged as land or not at all.
        auto inLake = [&](double x, double y) {
            double lon, lat;
            return mapWindowUnproject(w, x, y, &lon, &lat) == 0 && lat > 13.5 && lat < 18.5 &&
                   lon > 171.5 && lon < 178.5;
        };
        int checked = 0;
        for (int j = 0; j < w.height; j++)
            for (int i = 0; i < w.width; i++) {
                int want = classAt(i + 0.5, j + 0.5);
                bool unsure = inLake(i + 0.5, j + 0.5);
                for (double dy : {-2, 0, 2})
                    for (double dx : {-2, 0, 2})
                        unsure = unsure || classAt(i + 0.5 + dx, j + 0.5 + dy) != want;
                if (unsure)
                    continue;
                checked++;
                ASSERT_EQ(gdImagePalettePixel(im, i, j), want)
                    << c.what << ": pixel " << i << "," << j;
            }
        EXPECT_GT(checked, w.width * w.height / 2) << c.what;
        gdImageDestroy(im);
    }
}

// Lakes are sea under the land layer only when the lakes and rivers are among the layers drawn,
// in whatever order, as zelworld fills them only on a map with lakes and rivers.
TEST_F(MapWindows, LakesAreSeaWhenLakesAreDrawn) {
    MapWindow w = flat(160, 0, 200, 40, 160, 160);
    w.style = STYLE_FILLED;
    double x, y;
    ASSERT_EQ(mapWindowProject(w, 175, 16, &x, &y), 0);
    const struct {
        std::vector<int> layers;
        int lake;
    } cases[] = {
        {{MAP_LAYER_LAND}, FILL_LAND},
        {{MAP_LAYER_LAND, MAP_LAYER_LAKES_RIVERS}, FILL_SEA},
        {{MAP_LAYER_LAKES_RIVERS, MAP_LAYER_LAND}, FILL_SEA},
        {{MAP_LAYER_LAND, MAP_LAYER_COASTLINES}, FILL_LAND},
    };
    for (const auto &c : cases) {
        gdImagePtr im = picture(w);
        ASSERT_EQ(drawMapWindow(w, c.layers.data(), (int)c.layers.size(), im), 0);
        EXPECT_EQ(gdImagePalettePixel(im, (int)x, (int)y), c.lake) << c.layers.size();
        EXPECT_EQ(gdImagePalettePixel(im, (int)x, (int)y - 30), FILL_LAND) << "the ring beside it";
        gdImageDestroy(im);
    }
}

// Layers are drawn in the order listed, each blended over the ones before: a list draws what
// drawing its layers one call after another draws, and where a border crosses a coast the two
// orders leave different colours.
TEST_F(MapWindows, LayersLieInTheOrderListed) {
    MapWindow w = flat(160, 15, 180, 35, 80, 80);
    auto draw = [&](std::vector<std::vector<int>> calls) {
        gdImagePtr im = picture(w);
        for (const auto &layers : calls)
            EXPECT_EQ(drawMapWindow(w, layers.data(), (int)layers.size(), im), 0);
        return im;
    };
    auto rgb = [](gdImagePtr im, int x, int y) {
        int p = gdImagePalettePixel(im, x, y);
        return gdImageRed(im, p) << 16 | gdImageGreen(im, p) << 8 | gdImageBlue(im, p);
    };
    const int C = MAP_LAYER_COASTLINES, B = MAP_LAYER_BOUNDARIES, L = MAP_LAYER_LAKES_RIVERS;
    double x, y;
    ASSERT_EQ(mapWindowProject(w, 170, 25, &x, &y), 0);
    int cx = (int)x, cy = (int)y, differ = 0;
    for (auto order : {std::vector<int>{C, B}, {B, C}, {C, L, B}, {B, L, C}}) {
        gdImagePtr together = draw({order});
        std::vector<std::vector<int>> apart;
        for (int layer : order)
            apart.push_back({layer});
        gdImagePtr one = draw(apart);
        for (int j = 0; j < 80; j++)
            for (int i = 0; i < 80; i++)
                ASSERT_EQ(rgb(together, i, j), rgb(one, i, j))
                    << order[0] << " first, " << i << "," << j;
        gdImageDestroy(one);
        gdImageDestroy(together);
    }
    gdImagePtr cb = draw({{C, B}}), bc = draw({{B, C}});
    for (int dj = -1; dj <= 1; dj++)
        for (int di = -1; di <= 1; di++)
            differ += rgb(cb, cx + di, cy + dj) != rgb(bc, cx + di, cy + dj);
    EXPECT_GT(differ, 0) << "the crossing at " << cx << "," << cy;
    gdImageDestroy(cb);
    gdImageDestroy(bc);
}

// The detail of a window is zelworld's at the zoom of the same scale: on a 256 x 256 picture
// zelworld's zoom-1 plate map has 127 pixels per 180 degrees; at zoom 4 it draws points up to
// level 3, at zoom 8 up to level 5.
TEST_F(MapWindows, DetailFollowsTheScaleAsZelworldsZoom) {
    for (double zoom : {4.0, 8.0}) {
        double span = 256 * 180 / (127 * zoom);
        MapWindow w = flat(-45 - span / 2, 54 - span / 2, -45 + span / 2, 54 + span / 2, 256, 256);
        gdImagePtr im = picture(w);
        int layers[] = {MAP_LAYER_LAKES_RIVERS};
        ASSERT_EQ(drawMapWindow(w, layers, 1, im), 0);
        double x, y;
        ASSERT_EQ(mapWindowProject(w, -45, 58, &x, &y), 0);
        bool peak = false;
        for (int dj = -1; dj <= 1; dj++)
            for (int di = -1; di <= 1; di++)
                peak = peak || gdImagePalettePixel(im, (int)x + di, (int)y + dj) != 0;
        EXPECT_EQ(peak, zoom > 7) << "zoom " << zoom;
        gdImageDestroy(im);
    }
}

// The whole-world window at 720 x 360 and zelworld's plate map of that size draw the same map.
// zelworld's map is 359 pixels per half turn around its centre pixel (360, 180), an offset
// truncated toward it; the window's box edges are the picture's, 360 pixels per half turn, a
// point in the pixel that holds it. A place north or west of the centre thus lands up to two
// pixels apart (one from the scale and the truncation, one from the window's pixel edge), and
// the meridian of 180 degrees lies in zelworld's last column but on the window's outer edge:
// that is what "the same" excludes. Every pixel one draws, the other draws within two pixels in
// each direction; the palettes are the same; and where both pixel rules agree on the place of a
// line (the equator and the prime meridian), the pixels are the same.
TEST_F(MapWindows, WholeWorldMatchesZelworldsPlateMap) {
    Proj = 0, Width = 720, Height = 360, CLat = 0, CLon = 0, Zoom = 1, Trans = 0, Politic = 0,
    LakeRiver = 0, GridInc = 20, Style = STYLE_LINES;
    View *v = initView();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(drawView(v), 0);
    gdImagePtr zel = v->image;
    MapWindow w = flat(-180, -90, 180, 90, 720, 360);
    gdImagePtr win = picture(w);
    // zelworld's order: the grid, then the coastlines tile by tile.
    int layers[] = {MAP_LAYER_GRID, MAP_LAYER_COASTLINES};
    ASSERT_EQ(drawMapWindow(w, layers, 2, win), 0);
    for (int k = 0; k < 9; k++)
        ASSERT_EQ(gdImageRed(zel, k) << 16 | gdImageGreen(zel, k) << 8 | gdImageBlue(zel, k),
                  gdImageRed(win, k) << 16 | gdImageGreen(win, k) << 8 | gdImageBlue(win, k));
    auto rgb = [](gdImagePtr im, int x, int y) {
        int p = gdImagePalettePixel(im, x, y);
        return gdImageRed(im, p) << 16 | gdImageGreen(im, p) << 8 | gdImageBlue(im, p);
    };
    const int WHITE = 0xffffff;
    long compared = 0;
    for (gdImagePtr a : {zel, win}) {
        gdImagePtr b = a == zel ? win : zel;
        for (int y = 0; y < 360; y++)
            for (int x = 3; x < 717; x++) {
                int c = rgb(a, x, y);
                if (c == WHITE)
                    continue;
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; dy++)
                    for (int dx = -2; dx <= 2 && !found; dx++) {
                        int bx = x + dx, by = y + dy;
                        found =
                            bx >= 0 && by >= 0 && bx < 720 && by < 360 && rgb(b, bx, by) != WHITE;
                    }
                compared++;
                ASSERT_TRUE(found) << (a == zel ? "zelworld" : "window") << " pixel " << x << ","
                                   << y << " has nothing near it in the other";
            }
    }
    EXPECT_GT(compared, 2000);
    // The equator (row 180) and the prime meridian (column 360) fall on the same pixels in both.
    for (int x = 1; x < 720; x++)
        EXPECT_EQ(rgb(zel, x, 180) != WHITE, rgb(win, x, 180) != WHITE) << "equator, column " << x;
    for (int y = 5; y < 355; y++)
        EXPECT_EQ(rgb(zel, 360, y) != WHITE, rgb(win, 360, y) != WHITE) << "meridian, row " << y;
    gdImageDestroy(zel);
    free(v);
    gdImageDestroy(win);
}
