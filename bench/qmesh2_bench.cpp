// The stages of drawQmesh for a 10 x 10 degree box and a 40-vertex polygon at depths 6, 8 and 10:
// marking the outline (with the nodes it creates), labelling the components (with the time per
// node, which should stay flat across depths: the labelling is linear in the nodes), rendering
// the inside into an 800 x 800 globe, and the whole call.
#include "gdblend.h"
#include "trixels.h"
#include "worldview.h"

#include "sqtFuncs.h"
#include "sqtQConcom.h"
#include "sqtQProperties.h"
#include "sqtQShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double DEG = 3.141592653589793 / 180;

// Shape 0: the box 20..30 N, 10..20 E (vertices 0 and 2 are its corners). Shape 1: a 40-vertex
// star of radius 8 to 12 degrees around (30 N, 40 E).
struct Shape {
    std::vector<double> lats, lons;
    bool greatCircle;
};

Shape shape(int which) {
    Shape s;
    if (which == 0) {
        s.lats = {20 * DEG, 20 * DEG, 30 * DEG};
        s.lons = {10 * DEG, 20 * DEG, 20 * DEG};
        s.greatCircle = false;
        return s;
    }
    for (int i = 0; i < 40; ++i) {
        double a = 2 * M_PI * i / 40, r = (i % 2 ? 8 : 12) * DEG;
        s.lats.push_back(30 * DEG + r * std::sin(a));
        s.lons.push_back(40 * DEG + r * std::cos(a) / std::cos(30 * DEG));
    }
    s.greatCircle = true;
    return s;
}

void mark(SqtSqt sphere, const Shape &s, int level) {
    if (s.greatCircle)
        sqtQpolyR(sphere, level, s.lats.data(), s.lons.data(), (int)s.lats.size());
    else
        sqtQRangeR(sphere, level, s.lats[0], s.lons[0], s.lats[2], s.lons[2]);
}

long terminalCount;
void countTerminal(SqtSqt, SqtQnode *) {
    terminalCount++;
}

// All nodes of the sphere: every split turns one terminal node into five nodes.
long nodeCount(SqtSqt sphere) {
    terminalCount = 0;
    sqtQGeneric(sphere, countTerminal);
    return terminalCount + (terminalCount - 20) / 3;
}

void setUp() {
    static bool done = false;
    if (!done) {
        sqt_icosinit();
        sqtQ_init();
        done = true;
    }
}

View *globe() {
    Proj = 1;
    Width = Height = 800;
    CLat = 30;
    CLon = 30;
    Zoom = 1;
    Trans = Politic = LakeRiver = GridInc = 0;
    View *v = initView();
    gdImageFilledRectangle(v->image, 0, 0, 799, 799, v->gc_init.color);
    v->gc_cov.color = gdImageColorAllocate(v->image, 0, 102, 204);
    return v;
}

void BM_Mark(benchmark::State &state) {
    setUp();
    Shape s = shape((int)state.range(0));
    int level = (int)state.range(1);
    long nodes = 0;
    for (auto _ : state) {
        SqtSqt sphere = sqtQNewsphere();
        mark(sphere, s, level);
        state.PauseTiming();
        nodes = nodeCount(sphere);
        sqtQ_freesphere(sphere);
        state.ResumeTiming();
    }
    state.counters["nodes"] = (double)nodes;
}

void BM_Label(benchmark::State &state) {
    setUp();
    Shape s = shape((int)state.range(0));
    int level = (int)state.range(1);
    long nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqtSqt sphere = sqtQNewsphere();
        mark(sphere, s, level);
        nodes = nodeCount(sphere);
        state.ResumeTiming();
        sqtComponents(sphere);
        state.PauseTiming();
        sqtQ_freesphere(sphere);
        state.ResumeTiming();
    }
    state.counters["nodes"] = (double)nodes;
    // Seconds per node, shown as the time per node.
    state.counters["per_node"] = benchmark::Counter(
        (double)nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Render(benchmark::State &state) {
    setUp();
    Shape s = shape((int)state.range(0));
    int level = (int)state.range(1);
    SqtSqt sphere = sqtQNewsphere();
    mark(sphere, s, level);
    sqtComponents(sphere);
    // The inside: the part holding the shape's middle.
    char text[40];
    int color;
    int inside = s.greatCircle ? sqtQcomponent(sphere, level, 30, 40, &color, text)
                               : sqtQcomponent(sphere, level, 25, 15, &color, text);
    View *v = globe();
    gdSetMode(2, 128);
    // Counted on the white globe: repeated drawing converges to the region's colour and then
    // writes nothing.
    long pixels = gdQRender(v, sphere, inside, 42, 1);
    for (auto _ : state)
        gdQRender(v, sphere, inside, 42, 1);
    gdSetMode(1, 128);
    state.counters["blended_writes"] = (double)pixels;
    gdImageDestroy(v->image);
    free(v);
    sqtQ_freesphere(sphere);
}

void BM_DrawQmesh(benchmark::State &state) {
    setUp();
    Shape s = shape((int)state.range(0));
    int level = (int)state.range(1);
    View *v = globe();
    setQresolution(level);
    for (auto _ : state)
        drawQmesh(v, s.lats.data(), s.lons.data(), (int)s.lats.size(), "r", 0, 102, 204,
                  s.greatCircle, 0);
    setQresolution(8);
    gdImageDestroy(v->image);
    free(v);
}

void shapesAndLevels(benchmark::internal::Benchmark *b) {
    b->ArgNames({"polygon", "level"});
    for (int which : {0, 1})
        for (int level : {6, 8, 10})
            b->Args({which, level});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Mark)->Apply(shapesAndLevels);
BENCHMARK(BM_Label)->Apply(shapesAndLevels);
BENCHMARK(BM_Render)->Apply(shapesAndLevels);
BENCHMARK(BM_DrawQmesh)->Apply(shapesAndLevels);

} // namespace
