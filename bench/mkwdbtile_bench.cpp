// The stages of making WDBTILE from GSHHG's binned files, per resolution (c, l, i, and h and f
// when installed): reading the three files, building the polylines with their levels, writing
// the bytes. A resolution whose files are missing is skipped with a message.
#include "gshhg.h"
#include "simplify.h"
#include "wdbbuild.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

const char *DIR = "/usr/share/gmt-gshhg";
const GshhgKind KINDS[3] = {GSHHG_SHORE, GSHHG_RIVER, GSHHG_BORDER};

// The default sources of one resolution; false when a file is missing.
bool sources(char res, std::vector<SourceLine> *src) {
    for (GshhgKind kind : KINDS) {
        GshhgFile f;
        std::string err;
        if (gshhgRead(gshhgPath(DIR, kind, res), kind, &f, &err) != 0)
            return false;
        gshhgSources(DEFAULT_SCALE, f, defaultSourceOptions(), src);
    }
    return true;
}

char resOf(const benchmark::State &state) {
    return "clihf"[state.range(0)];
}

void BM_ReadGshhg(benchmark::State &state) {
    char res = resOf(state);
    for (auto _ : state) {
        std::vector<SourceLine> src;
        if (!sources(res, &src)) {
            state.SkipWithError("GSHHG files of this resolution are not installed");
            return;
        }
        benchmark::DoNotOptimize(src.data());
    }
    state.SetLabel(std::string(1, res));
}

void BM_BuildLines(benchmark::State &state) {
    char res = resOf(state);
    std::vector<SourceLine> src;
    if (!sources(res, &src)) {
        state.SkipWithError("GSHHG files of this resolution are not installed");
        return;
    }
    long points = 0;
    for (auto _ : state) {
        std::vector<WdbLine> lines = buildLines(DEFAULT_SCALE, src);
        points = 0;
        for (const WdbLine &l : lines)
            points += (long)l.pts.size();
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["points"] = (double)points;
    state.SetLabel(std::string(1, res));
}

void BM_WdbtileBytes(benchmark::State &state) {
    char res = resOf(state);
    std::vector<SourceLine> src;
    if (!sources(res, &src)) {
        state.SkipWithError("GSHHG files of this resolution are not installed");
        return;
    }
    std::vector<WdbLine> lines = buildLines(DEFAULT_SCALE, src);
    std::string bytes;
    for (auto _ : state) {
        wdbtileBytes(lines, &bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = (double)bytes.size();
    state.SetLabel(std::string(1, res));
}

} // namespace

BENCHMARK(BM_ReadGshhg)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLines)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WdbtileBytes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
