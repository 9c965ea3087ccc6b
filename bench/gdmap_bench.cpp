// The map module's hot paths: the table sine and both projections per point, drawMapLine per
// segment, and whole world maps drawn from a synthetic tile file of about a million points in
// both projections at zoom 1 and zoom 10, blended as zelworld draws them; and the same requests as
// map windows against zelworld's drawing of them: a web map's 256 x 256 tile and a 1024 x 512
// world, flat and on the globe.
#include "gdblend.h"
#include "gdmap.h"
#include "mapwindow.h"
#include "wdbtile.h"
#include "wdbtile_writer.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = 0.017453292519943295;

// A temporary root holding the synthetic WDBTILE, the working directory in its cgi-bin as zelworld
// runs; made on first use and removed at exit.
struct BenchRoot {
    std::string root;
    BenchRoot() {
        std::string tmpl = (fs::temp_directory_path() / "zelmapbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            abort();
        root = tmpl;
        fs::create_directories(root + "/cgi-bin");
        fs::create_directories(root + "/lib/conf");
        fs::create_directories(root + "/data");
        std::ofstream(root + "/lib/conf/SETUP.dat") << "VornaDistribDir " << root << "/data\n";
        WdbtileWriter::synthetic(1000000).write(root + "/data/WDBTILE");
        if (chdir((root + "/cgi-bin").c_str()) != 0)
            abort();
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Positions as the map's polylines visit them: a random walk in steps of up to 0.15 degrees, so
// neighbouring points use neighbouring table entries, as they do when a coastline is drawn.
struct Positions {
    std::vector<double> lat, lon;
    explicit Positions(size_t n) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(-0.15 * DEG, 0.15 * DEG);
        double la = 0.3, lo = 0.2;
        for (size_t k = 0; k < n; k++) {
            la = std::clamp(la + step(rng), -PI / 2, PI / 2);
            lo = remainder(lo + step(rng), 2 * PI);
            lat.push_back(la);
            lon.push_back(lo);
        }
    }
};

const Positions &positions() {
    static Positions p(4096);
    return p;
}

// A white picture with zelworld's nine colours, its pens in the pen table.
gdImagePtr mapPicture(int w, int h) {
    static const int rgb[9][3] = {{255, 255, 255}, {153, 0, 102},   {51, 0, 51},
                                  {51, 102, 0},    {102, 102, 102}, {0, 0, 204},
                                  {0, 0, 102},     {0, 102, 51},    {0, 51, 0}};
    gdImagePtr im = gdImageCreate(w, h);
    for (auto &c : rgb)
        gdImageColorAllocate(im, c[0], c[1], c[2]);
    gdImageFilledRectangle(im, 0, 0, w - 1, h - 1, 0);
    const int pens[5][2] = {{1, 2}, {5, 6}, {7, 8}, {7, 8}, {3, 4}};
    for (int k = 0; k < 5; k++) {
        MapGCStr front{1, pens[k][0]}, back{1, pens[k][1]};
        setMapGC(k, &front, &back);
    }
    return im;
}

void BM_isin(benchmark::State &state) {
    const Positions &p = positions();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(isin(p.lon[k]));
        k = (k + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_isin);

void BM_ortho(benchmark::State &state) {
    const Positions &p = positions();
    size_t k = 0;
    double x, y;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ortho(300, 0.7, 0.2, p.lat[k], p.lon[k], &x, &y));
        benchmark::DoNotOptimize(x);
        k = (k + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ortho);

void BM_mercate(benchmark::State &state) {
    const Positions &p = positions();
    size_t k = 0;
    double x, y;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mercate(300, 0.7, 0.2, p.lat[k], p.lon[k], &x, &y));
        benchmark::DoNotOptimize(x);
        k = (k + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_mercate);

// Segments of about 10 to 30 degrees from the walk's positions; arg 0 straight, 1 great circle;
// the second arg picks the projection. Plain writing, so only the segment's own work is measured.
void BM_drawMapLine(benchmark::State &state) {
    const Positions &p = positions();
    int linetype = (int)state.range(0), projection = (int)state.range(1);
    gdImagePtr im = mapPicture(800, 600);
    MapGCStr front{1, 1}, back{1, 2};
    size_t k = 0;
    for (auto _ : state) {
        size_t j = (k + 1) & 4095;
        double lat2 = p.lat[k] * 0.5, lon2 = p.lon[k] + 0.2 + 0.3 * sin(k);
        drawMapLine(p.lat[k], p.lon[k], lat2, lon2, 0.7, 0.2, 299, im, &front, &back, 400, 300,
                    linetype, projection, 1);
        k = j;
    }
    state.SetItemsProcessed(state.iterations());
    gdImageDestroy(im);
}
BENCHMARK(BM_drawMapLine)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

// The whole map as zelworld draws it: arg 0 the projection, arg 1 the zoom, arg 2 blending (1,
// as zelworld draws) or plain writing (0, which leaves the map module's own work). Flat maps are
// 800 x 400 (radius 399), globes 600 x 600 (radius 299), with grid 20 and every layer, far side
// included. The tile file is loaded, and each picture made, outside the timing.
void BM_drawWorldMap(benchmark::State &state) {
    static BenchRoot root;
    int projection = (int)state.range(0);
    double zoom = (double)state.range(1);
    int mode = state.range(2) ? 2 : 1;
    int w = projection ? 600 : 800, h = projection ? 600 : 400;
    double radius = (projection ? 299 : 399) * zoom;
    int resolution = (int)((zoom - 1.0) / 2.0 + 2.0);
    int layers[4] = {1, 1, 1, 1};
    if (loadTileStore() != 0)
        abort();
    gdClear();
    for (auto _ : state) {
        state.PauseTiming();
        gdSetMode(1, 128);
        gdImagePtr im = mapPicture(w, h);
        gdSetMode(mode, 128);
        state.ResumeTiming();
        drawWorldMap(im, layers, resolution, projection, 1, 20, 30 * DEG, 10 * DEG, radius, w / 2,
                     h / 2);
        state.PauseTiming();
        gdImageDestroy(im);
        state.ResumeTiming();
    }
    gdSetMode(1, 128);
    state.counters["blended_pixels"] = benchmark::Counter((double)gdClear() / state.iterations());
}
BENCHMARK(BM_drawWorldMap)->ArgsProduct({{0, 1}, {1, 10}, {1, 0}})->Unit(benchmark::kMillisecond);

// The equal requests, drawn as zelworld draws them (arg 1 = 0) or as a map window (arg 1 = 1),
// blended, the lines of every tile layer without the grid: arg 0 picks 0 the 256 x 256 flat tile
// at zelworld's zoom 4 on 40 N 10 E, 1 the flat world at 1024 x 512, 2 the globe's 256 x 256 tile
// at zoom 4 on the same centre, 3 the whole globe at 1024 x 512. The window covers exactly what
// zelworld's map shows, at its scale; what the window adds is its set-up and its exact sines.
void BM_windowAgainstZelworld(benchmark::State &state) {
    static BenchRoot root;
    struct Request {
        int projection, w, h;
        double zoom, clat, clon;
    };
    const Request requests[] = {{0, 256, 256, 4, 40, 10},
                                {0, 1024, 512, 1, 0, 0},
                                {1, 256, 256, 4, 40, 10},
                                {1, 1024, 512, 1, 0, 0}};
    const Request &q = requests[state.range(0)];
    bool window = state.range(1) != 0;
    int r =
        q.projection ? (q.h < q.w ? q.h : q.w) / 2 - 1 : (2 * q.h < q.w ? q.h - 1 : q.w / 2 - 1);
    double radius = r * q.zoom;
    int resolution = (int)((q.zoom - 1.0) / 2.0 + 2.0);
    MapWindow win = mapWindowDefaults();
    win.width = q.w;
    win.height = q.h;
    win.gridinc = 20;
    if (q.projection == 0) {
        // zelworld's plate map: radius pixels per 180 degrees around the centre pixel.
        double lonStep = 180 / radius, latStep = 180 / radius;
        win.w = q.clon - q.w / 2 * lonStep, win.e = win.w + q.w * lonStep;
        win.n = q.clat + q.h / 2 * latStep, win.s = win.n - q.h * latStep;
        if (win.e - win.w > 360)
            win.w = -180, win.e = 180;
        win.s = win.s < -90 ? -90 : win.s;
        win.n = win.n > 90 ? 90 : win.n;
    } else {
        win.projection = MAP_WINDOW_ORTHO;
        win.lon0 = q.clon, win.lat0 = q.clat;
        double metres = win.sphere_radius / radius;
        win.minx = -q.w / 2 * metres, win.maxx = q.w / 2 * metres;
        win.miny = -q.h / 2 * metres, win.maxy = q.h / 2 * metres;
    }
    int desired[4] = {1, 1, 1, 1};
    const int layers[] = {MAP_LAYER_COASTLINES, MAP_LAYER_LAKES_RIVERS, MAP_LAYER_BOUNDARIES};
    if (loadTileStore() != 0)
        abort();
    for (auto _ : state) {
        state.PauseTiming();
        gdSetMode(1, 128);
        gdImagePtr im = mapPicture(q.w, q.h);
        state.ResumeTiming();
        if (window) {
            drawMapWindow(win, layers, 3, im);
        } else {
            gdSetMode(2, 128);
            drawWorldMap(im, desired, resolution, q.projection, 0, 0, q.clat * DEG, q.clon * DEG,
                         radius, q.w / 2, q.h / 2);
        }
        state.PauseTiming();
        gdImageDestroy(im);
        state.ResumeTiming();
    }
    gdSetMode(1, 128);
}
BENCHMARK(BM_windowAgainstZelworld)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
