// The tile load against the cost of reading the same bytes: on a synthetic file of about a
// million points, one read() of the whole file into memory, the whole load (locate, read, count,
// store, convert), and both timed side by side in one run with their ratio as a counter, once
// with the file in the page cache and once with it dropped from the cache before each read.
#include "wdbtile.h"
#include "wdbtile_writer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// One read() of the whole file into a buffer made beforehand.
void readOnce(const std::string &path, std::vector<char> &buf) {
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = read(fd, buf.data(), buf.size());
    close(fd);
    if (n != (ssize_t)buf.size())
        abort();
}

void loadOnce() {
    resetTileStore();
    if (loadTileStore() != 0)
        abort();
}

void BM_ReadWholeFile(benchmark::State &state) {
    BenchRoot &r = benchRoot();
    std::vector<char> buf((size_t)r.bytes);
    for (auto _ : state) {
        readOnce(r.file, buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * r.bytes);
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

void BM_LoadTileStore(benchmark::State &state) {
    BenchRoot &r = benchRoot();
    for (auto _ : state) {
        loadOnce();
        benchmark::DoNotOptimize(tile);
    }
    state.SetBytesProcessed(state.iterations() * r.bytes);
    state.counters["points"] = (double)(r.bytes - 648) / 6;
}
BENCHMARK(BM_LoadTileStore)->Unit(benchmark::kMillisecond);

// Drops the file's pages from the page cache, so the next read comes from the disk.
void dropFromCache(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Both in the same iteration, alternating, so they see the same cache and machine load; the
// counter load/read is the figure to hold at or below 2. With argument 1 each of the two starts
// with the file dropped from the page cache.
void BM_LoadAgainstRead(benchmark::State &state) {
    BenchRoot &r = benchRoot();
    bool cold = state.range(0) == 1;
    std::vector<char> buf((size_t)r.bytes);
    using clock = std::chrono::steady_clock;
    double readTime = 0, loadTime = 0;
    for (auto _ : state) {
        if (cold)
            dropFromCache(r.file);
        auto t0 = clock::now();
        readOnce(r.file, buf);
        auto t1 = clock::now();
        if (cold)
            dropFromCache(r.file);
        auto t2 = clock::now();
        loadOnce();
        auto t3 = clock::now();
        readTime += std::chrono::duration<double>(t1 - t0).count();
        loadTime += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["read_ms"] = 1e3 * readTime / (double)state.iterations();
    state.counters["load_ms"] = 1e3 * loadTime / (double)state.iterations();
    state.counters["load/read"] = loadTime / readTime;
}
BENCHMARK(BM_LoadAgainstRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
