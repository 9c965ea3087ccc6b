// The tile load against the cost of reading the same bytes, on a synthetic file of about a million
// points. The bound: the whole load (locate, read, walk every list) takes at most twice as long as
// one read() of the file into fresh 4 KiB pages.
//
// Both sides are timed in fresh processes (bench/wdbtile_fresh), since zelworld loads the store
// once in a process of its own: every byte the loader reads lands in memory the kernel hands out
// for the first time, and a read into memory a process has never touched pays the same price. The
// bound's baseline is therefore a read() into a freshly mapped buffer of ordinary 4 KiB pages, the
// way any fresh process reads a file. The loader itself reads a file of 2 MiB or more into memory
// advised for huge pages, which faults far fewer pages, so its ratio can fall below 1. Two further
// baselines are reported beside it and are stricter: a read into a fresh buffer advised for huge
// pages (the kind of memory the loader asks for), and a read into a buffer already touched, which
// costs only the copy out of the page cache. bench/request_costs.sh reports the same ratio on the
// GSHHG resolutions.
#include "wdbtile.h"
#include "wdbtile_writer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A temporary installation root holding the synthetic WDBTILE, with the working directory in its
// cgi-bin as zelworld runs. Made once for the whole run and removed at exit.
struct BenchRoot {
    std::string root, file;
    long bytes = 0;
    BenchRoot() {
        std::string tmpl = (fs::temp_directory_path() / "zelbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            abort();
        root = tmpl;
        fs::create_directories(root + "/cgi-bin");
        fs::create_directories(root + "/lib/conf");
        fs::create_directories(root + "/data");
        std::ofstream(root + "/lib/conf/SETUP.dat") << "VornaDistribDir " << root << "/data\n";
        file = root + "/data/WDBTILE";
        WdbtileWriter::synthetic(1000000).write(file);
        bytes = (long)fs::file_size(file);
        // Written pages must reach the disk before the cold runs can drop them from the cache.
        int fd = open(file.c_str(), O_RDONLY);
        fdatasync(fd);
        close(fd);
        if (chdir((root + "/cgi-bin").c_str()) != 0)
            abort();
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BenchRoot &benchRoot() {
    static BenchRoot r;
    return r;
}

// Repeated loads in this process, for profiling the loader's own work. Each load still gets
// fresh memory only as far as the loader returns its memory to the kernel on reset.
void BM_LoadTileStore(benchmark::State &state) {
    BenchRoot &r = benchRoot();
    for (auto _ : state) {
        resetTileStore();
        if (loadTileStore() != 0)
            abort();
        benchmark::DoNotOptimize(tile);
    }
    state.SetBytesProcessed(state.iterations() * r.bytes);
    state.counters["points"] = (double)(r.bytes - TILE_INDEX_BYTES) / 6;
}
BENCHMARK(BM_LoadTileStore)->Unit(benchmark::kMillisecond);

// One fresh-process sample: read times (fresh, huge-page, touched buffer) and the load, in ms.
struct Sample {
    double fresh, huge, touched, load;
};

Sample freshSample(const std::string &file, bool loadFirst, bool cold) {
    std::string cmd = std::string(WDBTILE_FRESH_BIN) + " '" + file + "' " +
                      (loadFirst ? "load-first" : "read-first") + (cold ? " 1" : " 0");
    FILE *p = popen(cmd.c_str(), "r");
    Sample s{};
    if (!p || fscanf(p, "%lf %lf %lf %lf", &s.fresh, &s.huge, &s.touched, &s.load) != 4)
        abort();
    if (pclose(p) != 0)
        abort();
    return s;
}

// The load and the reads side by side, alternating which goes first so that neither always finds
// the processor's caches warmed by the other. load/read_fresh is the figure to hold at or below 2.
// With argument 1 each of them starts with the file dropped from the page cache.
void BM_LoadAgainstRead(benchmark::State &state) {
    BenchRoot &r = benchRoot();
    bool cold = state.range(0) == 1;
    Sample sum{};
    long k = 0;
    for (auto _ : state) {
        Sample s = freshSample(r.file, k++ % 2 == 1, cold);
        state.SetIterationTime(s.load / 1e3);
        sum.fresh += s.fresh;
        sum.huge += s.huge;
        sum.touched += s.touched;
        sum.load += s.load;
    }
    double n = (double)state.iterations();
    state.counters["load_ms"] = sum.load / n;
    state.counters["read_fresh_ms"] = sum.fresh / n;
    state.counters["read_huge_ms"] = sum.huge / n;
    state.counters["read_touched_ms"] = sum.touched / n;
    state.counters["load/read_fresh"] = sum.load / sum.fresh;
    state.counters["load/read_huge"] = sum.load / sum.huge;
    state.counters["load/read_touched"] = sum.load / sum.touched;
}
BENCHMARK(BM_LoadAgainstRead)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
