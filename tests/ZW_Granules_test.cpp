// The granules layer against plain oracles: the selection of a map window holds every place the
// window shows, and the outlines drawn lie on the footprints' edges, sampled densely and
// projected one by one, and cover them, for seeded random windows of both kinds (the globe's
// centred on the poles too); and TIME's readings.
#include "ZW_Granules.h"

#include "QV.h"
#include "cgi_runner.h"
#include "sqtGeometry.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <random>

namespace {

// A random window: flat (any west edge, up to a whole turn wide, reaching past the poles) or the
// globe (any centre, a pole every fifth time, a box from a thousandth of the radius to three
// radii, anywhere on the plane).
MapWindow randomWindow(std::mt19937 &rng, int k, double smallest) {
    std::uniform_real_distribution<double> unit(0, 1);
    MapWindow win = mapWindowDefaults();
    win.width = 48;
    win.height = 32;
    if (k % 2) {
        win.projection = MAP_WINDOW_ORTHO;
        win.lon0 = -180 + 360 * unit(rng);
        win.lat0 = k % 10 == 1 ? 90 : k % 10 == 3 ? -90 : -90 + 180 * unit(rng);
        double R = win.sphere_radius, size = R * smallest * pow(3 / smallest, unit(rng));
        win.minx = -1.5 * R + 3 * R * unit(rng) - size / 2;
        win.miny = -1.5 * R + 3 * R * unit(rng) - size / 2;
        win.maxx = win.minx + size;
        win.maxy = win.miny + size * (0.5 + unit(rng));
    } else {
        win.projection = MAP_WINDOW_FLAT;
        double width = 360 * smallest * pow(1 / smallest, unit(rng));
        win.w = -400 + 800 * unit(rng);
        win.e = win.w + std::min(width, 360.0);
        win.s = -100 + 190 * unit(rng);
        win.n = std::min(100.0, win.s + width / 2 * (0.5 + unit(rng)));
    }
    return win;
}

// Checks that every pixel centre and corner of win that shows the map lies in the selection.
void expectSelectionHoldsWindow(const MapWindow &win, const std::string &what) {
    CatQuery q;
    int rc = ZW_WindowSelection(win, &q);
    int shown = 0, outside = 0;
    for (int j = 0; j <= 2 * win.height; ++j)
        for (int i = 0; i <= 2 * win.width; ++i) {
            double lon, lat;
            if (mapWindowUnproject(win, i / 2.0, j / 2.0, &lon, &lat) != 0)
                continue;
            ++shown;
            if (rc < 0 || !catBoxContains(q.shapes[0].box, lon, lat)) {
                if (++outside == 1)
                    ADD_FAILURE() << what << ": " << lon << ", " << lat << " at " << i / 2.0 << ", "
                                  << j / 2.0 << " is outside the selection";
            }
        }
    if (rc < 0)
        EXPECT_EQ(shown, 0) << what;
    else
        EXPECT_EQ(q.shapes.size(), 1u) << what;
}

TEST(ZW_Granules, SelectionHoldsWhatTheWindowShows) {
    unsigned seed = 20270102;
    std::mt19937 rng(seed);
    for (int k = 0; k < 300; ++k) {
        MapWindow win = randomWindow(rng, k, 1e-3);
        std::string what = "seed " + std::to_string(seed) + " window " + std::to_string(k);
        ASSERT_EQ(mapWindowValid(win), 0) << what;
        expectSelectionHoldsWindow(win, what);
    }
}

// Footprints whose outlines test each way of drawing: a ring across 180 degrees, a ring round the
// north pole, a box, a box across 180 degrees, a cap box round the south pole, a long thin ring.
const char *kFootprints[] = {
    "170 -10, -170 -10, -170 10, 170 10",
    "0 70, 120 70, -120 70",
    "box -40 20 -30 30",
    "box 175 40 -175 45",
    "box -180 -90 180 -75",
    "-60 -40, 60 -38, 60 -37, -60 -39",
};

// A catalogue of kFootprints in a temporary folder, removed with it.
struct FootprintCatalogue {
    TempRoot dir;
    CatStore *store = nullptr;
    std::vector<CatShape> shapes;
    FootprintCatalogue() {
        std::string path = dir.at("catalogue.sqlite");
        CatWriter *w = catWriterOpen(path.c_str());
        for (size_t k = 0; k < std::size(kFootprints); ++k) {
            CatGranule g;
            g.id = "g" + std::to_string(k);
            g.collection = "c";
            g.start = g.end = 1735689600 + (long long)k;
            EXPECT_EQ(catParseFootprint(kFootprints[k], &g.footprint), 0) << kFootprints[k];
            shapes.push_back(g.footprint);
            EXPECT_EQ(catWriterAdd(w, g), 0) << QV_Errstr;
        }
        EXPECT_EQ(catWriterFinish(w), 0) << QV_Errstr;
        store = catOpen(path.c_str());
        EXPECT_NE(store, nullptr) << QV_Errstr;
    }
    ~FootprintCatalogue() {
        if (store)
            catClose(store);
    }
};

// Places along the footprint's edges, 4000 to an edge: great circles between a ring's vertices,
// a box's meridians and parallels (none round a whole turn, none at a pole).
std::vector<std::pair<double, double>> edgePlaces(const CatShape &f) {
    std::vector<std::pair<double, double>> places;
    const int n = 4000;
    auto straight = [&](double lon, double lat, double dlon, double dlat) {
        for (int k = 0; k <= n; ++k)
            places.push_back({lon + dlon * k / n, lat + dlat * k / n});
    };
    if (f.kind == CAT_BOX) {
        const CatBox &b = f.box;
        if (b.width < 360) {
            straight(b.w, b.s, 0, b.n - b.s);
            straight(b.w + b.width, b.s, 0, b.n - b.s);
        }
        if (b.n < 90)
            straight(b.w, b.n, b.width, 0);
        if (b.s > -90)
            straight(b.w, b.s, b.width, 0);
        return places;
    }
    for (size_t i = 0; i < f.lon.size(); ++i) {
        size_t j = (i + 1) % f.lon.size();
        double a[3], b[3];
        ll2xyz(f.lon[i], f.lat[i], a);
        ll2xyz(f.lon[j], f.lat[j], b);
        for (int k = 0; k <= n; ++k) {
            double t = (double)k / n, v[3], lon, lat;
            for (int c = 0; c < 3; ++c)
                v[c] = a[c] + t * (b[c] - a[c]);
            xyz2ll(v, &lon, &lat);
            places.push_back({lon, lat});
        }
    }
    return places;
}

// The outlines drawn lie within a pixel and a half of a projected place of an edge, and every place
// of an edge the window shows (clear of the picture's border) has the outline within a pixel.
TEST(ZW_Granules, OutlinesFollowTheProjectedEdges) {
    FootprintCatalogue cat;
    ASSERT_NE(cat.store, nullptr);
    unsigned seed = 20270103;
    std::mt19937 rng(seed);
    int drawnPictures = 0;
    for (int k = 0; k < 200; ++k) {
        MapWindow win = randomWindow(rng, k, 0.05);
        std::string what = "seed " + std::to_string(seed) + " window " + std::to_string(k);
        ASSERT_EQ(mapWindowValid(win), 0) << what;
        // Where the edges' places land: 1 on the picture, 2 clear of its border.
        std::vector<char> truth(win.width * win.height);
        std::vector<std::pair<double, double>> shown;
        for (const CatShape &f : cat.shapes)
            for (const auto &[lon, lat] : edgePlaces(f)) {
                double x, y;
                if (mapWindowProject(win, lon, lat, &x, &y) != 0 || x < 0 || y < 0 ||
                    x >= win.width || y >= win.height)
                    continue;
                truth[(int)y * win.width + (int)x] = 1;
                if (x >= 2 && y >= 2 && x < win.width - 2 && y < win.height - 2)
                    shown.push_back({x, y});
            }
        gdImagePtr im = gdImageCreate(win.width, win.height);
        gdImageColorAllocate(im, 255, 255, 255);
        ASSERT_GE(ZW_DrawGranules(win, cat.store, ZW_GranuleFilter(), im), 0) << QV_Errstr;
        int outline = gdImageColorExact(im, ZW_GRANULE_RED, ZW_GRANULE_GREEN, ZW_GRANULE_BLUE);
        auto drawnNear = [&](int x, int y, int r, const std::vector<char> *where) {
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= win.width || py >= win.height)
                        continue;
                    if (where ? (*where)[py * win.width + px] != 0
                              : gdImageGetPixel(im, px, py) == outline)
                        return true;
                }
            return false;
        };
        int stray = 0, missing = 0;
        for (int y = 0; y < win.height; ++y)
            for (int x = 0; x < win.width; ++x)
                if (gdImageGetPixel(im, x, y) == outline && !drawnNear(x, y, 1, &truth) &&
                    ++stray == 1)
                    ADD_FAILURE() << what << ": outline at " << x << ", " << y
                                  << " far from every edge";
        for (const auto &[x, y] : shown)
            if (!drawnNear((int)x, (int)y, 1, nullptr) && ++missing == 1)
                ADD_FAILURE() << what << ": edge at " << x << ", " << y << " not drawn";
        drawnPictures += !shown.empty();
        gdImageDestroy(im);
    }
    // Most windows show some edge, or the test tests little.
    EXPECT_GT(drawnPictures, 60);
}

TEST(ZW_Granules, ReadsTimeAsAnInstantOrAnInterval) {
    struct Case {
        const char *text;
        long long start, end; // -1, -1: refused
    } cases[] = {
        {"2025-01-02", 1735776000, 1735862399},
        {"2025-01-02T00:00:00Z", 1735776000, 1735776000},
        {"2025-01-02T00:00:00.25Z", 1735776000, 1735776001},
        {"2025-01-02T01:00:00+01:00", 1735776000, 1735776000},
        {"2025-01-02/2025-01-03", 1735776000, 1735948799},
        {"2025-01-02T00:00:00Z/2025-01-02T00:00:00Z", 1735776000, 1735776000},
        {"2025-01-03/2025-01-02", -1, -1},
        {"2025-01-02/2025-01-03/PT1H", -1, -1},
        {"2025-01-02/", -1, -1},
        {"/2025-01-02", -1, -1},
        {"", LLONG_MIN, LLONG_MAX},
        {"2025-01-02T00:00:00", -1, -1},
        {"current", -1, -1},
    };
    for (const Case &c : cases) {
        ZW_GranuleFilter f;
        ZW_Fault fault;
        int rc = ZW_ParseTime(c.text, &f, &fault);
        if (c.start == -1) {
            EXPECT_EQ(rc, -1) << c.text;
            EXPECT_EQ(fault.code, "InvalidDimensionValue") << c.text;
        } else {
            EXPECT_EQ(rc, 0) << c.text << ": " << fault.message;
            EXPECT_EQ(f.start, c.start) << c.text;
            EXPECT_EQ(f.end, c.end) << c.text;
        }
    }
}

} // namespace
