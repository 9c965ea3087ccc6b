// Speed of the mesh library's hot paths: point location, corners, neighbours, insertion and node
// allocation. Location is meant to reach 10 million points per second at depth 20 on one core.
#include "sqtFuncs.h"
#include "sqtLocation.h"
#include "sqtQTypes.h"
#include "sqtTopology.h"

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

namespace {

const int kCount = 4096; // inputs cycled through, a power of two

std::vector<Sqt_Trixel> randomPoints() {
    std::mt19937 rng(1234);
    std::normal_distribution<double> g;
    std::vector<Sqt_Trixel> v(kCount);
    for (Sqt_Trixel &t : v) {
        double x = g(rng), y = g(rng), z = g(rng), m = sqrt(x * x + y * y + z * z);
        t.center[0] = x / m;
        t.center[1] = y / m;
        t.center[2] = z / m;
    }
    return v;
}

std::vector<Sqt_Trixel> randomNames(int depth) {
    std::mt19937 rng(5678);
    std::vector<Sqt_Trixel> v(kCount);
    for (Sqt_Trixel &t : v) {
        t.inum = (mi_smallint)(1 + rng() % 20);
        t.len = (mi_smallint)depth;
        for (int i = 0; i < depth; ++i)
            t.string[i] = char('1' + rng() % 4);
        t.string[depth] = '\0';
    }
    return v;
}

void BM_sq_tra(benchmark::State &state) {
    sqt_icosinit();
    int depth = (int)state.range(0);
    std::vector<Sqt_Trixel> pts = randomPoints();
    size_t i = 0;
    for (auto _ : state) {
        Sqt_Trixel &t = pts[i++ & (kCount - 1)];
        sq_tra(&t, depth);
        benchmark::DoNotOptimize(t.string[depth - 1]);
    }
    state.SetItemsProcessed(state.iterations());
}
// Depth 31 adds the levels past the resolution of 2^-19, where the digits follow a fixed rule.
BENCHMARK(BM_sq_tra)->Arg(10)->Arg(20)->Arg(31);

void BM_sq_xyz(benchmark::State &state) {
    std::vector<Sqt_Trixel> names = randomNames((int)state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        Sqt_Trixel &t = names[i++ & (kCount - 1)];
        sq_xyz(&t);
        benchmark::DoNotOptimize(t.center[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sq_xyz)->Arg(10)->Arg(20);

void BM_sq_neighbors(benchmark::State &state) {
    std::vector<Sqt_Trixel> names = randomNames(10);
    Sqt_Trixel nbrs[3];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sq_neighbors(&names[i++ & (kCount - 1)], nbrs));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sq_neighbors);

void BM_sq_12neighbors(benchmark::State &state) {
    std::vector<Sqt_Trixel> names = randomNames(10);
    Sqt_Trixel bunch[18];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sq_12neighbors(&names[i++ & (kCount - 1)], bunch));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sq_12neighbors);

// Hands every non-root node of the sphere back to the pool.
void releaseNodes(SqtQnode *q, bool root) {
    if (q->body.nonterm)
        for (int k = 1; k <= 4; ++k)
            releaseNodes(q->sons[k], false);
    if (root) {
        q->body.nonterm = 0;
        for (int k = 1; k <= 4; ++k)
            q->sons[k] = nullptr;
    } else {
        sqtQ_free(q);
    }
}

// Inserting random depth-10 trixels into a fresh sphere, 1000 per sphere; the nodes of each
// sphere go back to the pool between rounds, as a released sphere's do.
void BM_sq_insert(benchmark::State &state) {
    sqtQ_init();
    std::vector<Sqt_Trixel> names = randomNames(10);
    SqtSqt sphere = sqtQNewsphere();
    size_t i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k)
            benchmark::DoNotOptimize(sq_insert(&names[i++ & (kCount - 1)], sphere));
        state.PauseTiming();
        for (int r = 0; r < 20; ++r)
            releaseNodes(&sphere[r], true);
        state.ResumeTiming();
    }
    free(sphere);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_sq_insert);

// Node allocation: one split takes four nodes. Fresh nodes are carved from blocks, which are
// never returned, so the run is held to a fixed number of splits.
void BM_NodeCarve(benchmark::State &state) {
    sqtQ_init();
    SqtQnode *q = sqtQNewsphere();
    SqtQnode *root = q;
    for (auto _ : state) {
        sqtQ_split(q);
        q = q->sons[1];
    }
    free(root);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_NodeCarve)->Iterations(100000);

// Node allocation from the free list: split, then release the four children again.
void BM_NodeReuse(benchmark::State &state) {
    sqtQ_init();
    SqtSqt sphere = sqtQNewsphere();
    SqtQnode *root = &sphere[0];
    for (auto _ : state) {
        sqtQ_split(root);
        for (int k = 4; k >= 1; --k)
            sqtQ_free(root->sons[k]);
        root->body.nonterm = 0;
    }
    free(sphere);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_NodeReuse);

} // namespace
