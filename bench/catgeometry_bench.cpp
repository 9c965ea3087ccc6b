// The exact tests a search runs on its candidates, on simulated footprints as the index keeps them
// for it (vertices with their unit vectors, area and run bounds, no edge normals): a footprint
// against a search rectangle (catMeetsSelection with a box) and a footprint against a point. The
// candidates are those a search would test: footprints whose bounds come within a few degrees of
// the selection; "novertex" keeps only the ones without a vertex in the rectangle, which the
// search settles without the exact test. "polygon" tests the candidates of the fixed rectangle
// against the same area as a polygon (its parallels in pieces of a degree, as GeoJSON's straight
// edges come), "holed" the same with a hole of 6 by 6 degrees in its middle (catMeetsPolygon), and
// "path" against its diagonal (catMeetsPath).
//   catgeometry_bench [benchmark options]   time per call (Google Benchmark)
//   catgeometry_bench --list                the workloads' names
//   catgeometry_bench --once NAME           each call of one workload once, then the number of
//                                           calls and of matches; bench/geometry_costs.sh runs
//                                           this under callgrind for the instructions per call
#include "catSimulate.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Workload {
    std::string name;
    std::vector<CatShape> footprints, selections;
    std::vector<std::pair<int, int>> calls; // (footprint, selection)
    std::vector<CatPolygon> polygons;       // when not empty, the selections instead
    std::vector<CatShape> paths;            // the same
};

// The simulated footprints of one collection over days days, as the index keeps them.
std::vector<CatShape> simulated(const char *collection, int days) {
    std::vector<CatShape> out;
    std::vector<CatGranule> day;
    for (int d = 0; d < days; ++d) {
        catSimulateDay(d, &day);
        for (CatGranule &g : day)
            if (g.collection == collection) {
                g.footprint.nrm.clear();
                out.push_back(std::move(g.footprint));
            }
    }
    return out;
}

// The box grown by margin degrees on every side (every longitude when that passes a pole).
CatBox grown(const CatBox &b, double margin) {
    double s = std::max(-90.0, b.s - margin), n = std::min(90.0, b.n + margin);
    if (b.width + 2 * margin >= 360 || s <= -90 || n >= 90)
        return {-180, 360, s, n};
    double w = b.w - margin < -180 ? b.w - margin + 360 : b.w - margin;
    return {w, b.width + 2 * margin, s, n};
}

int hasVertexIn(const CatShape &f, const CatBox &b) {
    for (size_t i = 0; i < f.lon.size(); ++i)
        if (catBoxContains(b, f.lon[i], f.lat[i]))
            return 1;
    return 0;
}

// Every footprint whose bounds meet the selection's box grown by 5 degrees, against it.
void addCandidates(Workload *w, const std::vector<CatBox> &bounds, int sel, int noVertex) {
    const CatShape &s = w->selections[sel];
    CatBox near = grown(s.box, 5);
    for (size_t i = 0; i < bounds.size(); ++i)
        if (catBoxesMeet(bounds[i], near) && !(noVertex && hasVertexIn(w->footprints[i], s.box)))
            w->calls.push_back({(int)i, sel});
}

const char *const kKinds[] = {"-box",   "-random",  "-box-novertex", "-random-novertex",
                              "-point", "-polygon", "-holed",        "-path"};

// The ring of the box w..e, s..n: its meridians whole, its parallels in pieces of a degree.
CatShape boxRing(double w, double s, double e, double n) {
    std::vector<double> lon, lat;
    for (double x = w; x < e; ++x)
        lon.push_back(x), lat.push_back(s);
    for (double x = e; x > w; --x)
        lon.push_back(x), lat.push_back(n);
    CatShape ring;
    catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), &ring);
    return ring;
}

struct Source {
    const char *name, *collection;
    int days;
} const kSources[] = {{"swath", catSimImager, 20}, {"profiler", catSimProfiler, 40}};

// The workloads of the sources whose name begins the text only (every source for "").
std::vector<Workload> makeWorkloads(const std::string &only) {
    std::vector<Workload> all;
    std::uniform_real_distribution<double> u(0, 1);
    for (const Source &src : kSources) {
        if (only.compare(0, strlen(src.name), src.name) && !only.empty())
            continue;
        std::mt19937_64 rng(20261224);
        std::vector<CatShape> fps = simulated(src.collection, src.days);
        std::vector<CatBox> bounds(fps.size());
        for (size_t i = 0; i < fps.size(); ++i)
            catShapeBounds(fps[i], &bounds[i]);
        for (int noVertex = 0; noVertex < 2; ++noVertex) {
            Workload fixed{
                std::string(src.name) + kKinds[2 * noVertex], fps, {CatShape()}, {}, {}, {}};
            catRectFromRequest(3, 42, 13, 52, &fixed.selections[0]);
            addCandidates(&fixed, bounds, 0, noVertex);
            Workload random{std::string(src.name) + kKinds[2 * noVertex + 1], fps, {}, {}, {}, {}};
            for (int k = 0; k < 200; ++k) {
                double lon = -180 + 360 * u(rng),
                       lat = asin(2 * u(rng) - 1) * 180 / 3.141592653589793;
                double lat2 = lat > 0 ? std::max(-90.0, lat - 10) : std::min(90.0, lat + 10);
                CatShape s;
                catRectFromRequest(lon, lat, lon + 10 > 180 ? lon - 350 : lon + 10, lat2, &s);
                random.selections.push_back(s);
                addCandidates(&random, bounds, k, noVertex);
            }
            all.push_back(std::move(fixed));
            all.push_back(std::move(random));
        }
        // Points within 5 degrees of a footprint's bounds.
        Workload points{std::string(src.name) + kKinds[4], fps, {}, {}, {}, {}};
        for (size_t i = 0; i < fps.size(); i += 3) {
            CatBox near = grown(bounds[i], 5);
            CatShape p;
            double lon = near.w + near.width * u(rng);
            catPointFromRequest(lon > 180 ? lon - 360 : lon, near.s + (near.n - near.s) * u(rng),
                                &p);
            points.selections.push_back(p);
            points.calls.push_back({(int)i, (int)points.selections.size() - 1});
        }
        all.push_back(std::move(points));
        // The fixed rectangle's candidates against the same area as a polygon, with a hole, and
        // against its diagonal.
        const Workload &box = all[all.size() - 5];
        CatPolygon square = {boxRing(3, 42, 13, 52), {}};
        Workload polygon{std::string(src.name) + kKinds[5], fps, {}, box.calls, {square}, {}};
        square.holes = {boxRing(5, 44, 11, 50)};
        Workload holed{std::string(src.name) + kKinds[6], fps, {}, box.calls, {square}, {}};
        Workload path{std::string(src.name) + kKinds[7], fps, {}, box.calls, {}, {CatShape()}};
        catShapeFromPath({{3, 13}, {42, 52}}, &path.paths[0]);
        all.push_back(std::move(polygon));
        all.push_back(std::move(holed));
        all.push_back(std::move(path));
    }
    return all;
}

long runOnce(const Workload &w) {
    long matches = 0;
    if (!w.polygons.empty())
        for (const auto &c : w.calls)
            matches += catMeetsPolygon(w.footprints[c.first], w.polygons[0]);
    else if (!w.paths.empty())
        for (const auto &c : w.calls)
            matches += catMeetsPath(w.footprints[c.first], w.paths[0]);
    else
        for (const auto &c : w.calls)
            matches += catMeetsSelection(w.footprints[c.first], w.selections[c.second]);
    return matches;
}

void BM_Exact(benchmark::State &state, const Workload *w) {
    for (auto _ : state)
        benchmark::DoNotOptimize(runOnce(*w));
    state.SetItemsProcessed(state.iterations() * (long)w->calls.size());
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && !strcmp(argv[1], "--list")) {
        for (const Source &src : kSources)
            for (const char *kind : kKinds)
                printf("%s%s\n", src.name, kind);
        return 0;
    }
    if (argc == 3 && !strcmp(argv[1], "--once")) {
        for (const Workload &w : makeWorkloads(argv[2]))
            if (w.name == argv[2]) {
                long matches = runOnce(w);
                printf("%zu %ld\n", w.calls.size(), matches);
                return 0;
            }
        fprintf(stderr, "catgeometry_bench: no workload %s\n", argv[2]);
        return 2;
    }
    static const std::vector<Workload> all = makeWorkloads("");
    for (const Workload &w : all)
        benchmark::RegisterBenchmark(w.name.c_str(), BM_Exact, &w);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
