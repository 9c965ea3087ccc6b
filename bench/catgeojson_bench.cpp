// Writing footprints as GeoJSON (catGeoJsonWrite) as a page of STAC Items has them: 10,000
// simulated footprints read as outlines (vertices only, as the store gives a page), of each
// collection and of all three mixed as the days have them; beside it zelsearch's own answer for the
// same 10,000 granules (ZS_WriteAnswer, which writes each footprint's vertices as they are), the
// cost the STAC answer is held to.
//   catgeojson_bench [benchmark options]
#include "catGeoJson.h"
#include "catSimulate.h"

#include "ZS_Search.h"

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

enum { FOOTPRINTS = 10000 };

// The first 10,000 simulated granules of one collection (any, for nullptr), their footprints as
// outlines.
std::vector<CatFetched> simulated(const char *collection) {
    std::vector<CatFetched> out;
    std::vector<CatGranule> day;
    for (int d = 0; out.size() < FOOTPRINTS && d < 2000; ++d) {
        catSimulateDay(d, &day);
        for (CatGranule &g : day) {
            if (out.size() == FOOTPRINTS || (collection && g.collection != collection))
                continue;
            std::string blob = catEncodeFootprint(g.footprint);
            CatFetched f;
            f.gid = (long long)out.size() + 1;
            f.id = g.id;
            f.cid = 0;
            f.start = g.start;
            f.end = g.end;
            catDecodeOutline((const unsigned char *)blob.data(), blob.size(), &f.footprint,
                             &f.centerLon, &f.centerLat);
            out.push_back(std::move(f));
        }
    }
    return out;
}

const std::vector<CatFetched> &workload(int which) {
    static std::vector<CatFetched> sets[4];
    static const char *const names[4] = {nullptr, catSimImager, catSimProfiler, catSimTiles};
    if (sets[which].empty())
        sets[which] = simulated(names[which]);
    return sets[which];
}

const char *const labels[4] = {"mixed", "imager", "profiler", "tiles"};

void BM_GeoJsonWrite(benchmark::State &state) {
    const std::vector<CatFetched> &set = workload((int)state.range(0));
    std::string geometry, bbox;
    size_t bytes = 0;
    for (auto _ : state) {
        geometry.clear();
        bbox.clear();
        for (const CatFetched &g : set)
            catGeoJsonWrite(g.footprint, &geometry, &bbox);
        bytes = geometry.size() + bbox.size();
        benchmark::DoNotOptimize(geometry.data());
    }
    state.SetLabel(labels[state.range(0)]);
    state.counters["bytes"] = (double)bytes;
    state.counters["per_footprint"] =
        benchmark::Counter((double)set.size(), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_GeoJsonWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SearchAnswer(benchmark::State &state) {
    CatResult result;
    result.granules = workload((int)state.range(0));
    result.total = (long long)result.granules.size();
    result.names = {"collection"};
    FILE *out = fopen("/dev/null", "w");
    for (auto _ : state)
        ZS_WriteAnswer(result, 0, out);
    fclose(out);
    state.SetLabel(labels[state.range(0)]);
    state.counters["per_footprint"] = benchmark::Counter(
        (double)result.granules.size(),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchAnswer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
