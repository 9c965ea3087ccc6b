// The WDBTILE loader. An input is a whole tile file, loaded from a temporary root's data folder
// through the root's setup file, as zelworld loads it from its cgi-bin folder. Whatever the bytes,
// the load ends in 0 or a read error, each layer's range holds exactly its counted points, and the
// polyline buffers hold every run of points that the drawing collects between two level-0 points of
// a layer; both buffers are written at their last entry so AddressSanitizer sees their true size.
#include "wdbtile.h"

#include "cgi_runner.h"
#include "fuzz_check.h"

#include <stdint.h>
#include <unistd.h>

#include <string>

namespace {

// The root for the whole run, removed when the fuzzer exits normally.
TempRoot *gRoot = nullptr;

void checkStore() {
    for (auto &band : tile)
        for (Tile &t : band)
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                FUZZ_CHECK(t.np[l] >= 0 && (t.np[l] > 0) == (t.p[l] != nullptr));
                FUZZ_CHECK(t.p[l] <= t.end[l]);
                int run = 0, n = 0;
                for (const MapPoint *p = t.p[l]; p < t.end[l]; ++p) {
                    if (pointLayer(p) != l)
                        continue;
                    ++n;
                    ++run;
                    FUZZ_CHECK(run <= segmentMax);
                    if (pointLevel(p) == 0)
                        run = 0;
                }
                FUZZ_CHECK(n == t.np[l]);
            }
    FUZZ_CHECK(segment != nullptr && xpoint != nullptr && segmentMax >= 0);
    if (segmentMax > 0) {
        segment[segmentMax - 1] = LatLon{0, 0};
        xpoint[segmentMax - 1] = gdPoint{0, 0};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gRoot = new TempRoot;
    gRoot->writeSetup("TopDir " + gRoot->path() + "\nVornaDistribDir " + gRoot->at("data") + "\n");
    atexit([] { delete gRoot; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gRoot->writeFile("data/WDBTILE", std::string((const char *)data, size));
    // The store finds its setup file relative to the working directory; the fuzzer's own paths
    // (corpus, artifacts) are relative to where it was started, so that is restored at once.
    char here[4096];
    FUZZ_CHECK(getcwd(here, sizeof here) != nullptr);
    FUZZ_CHECK(chdir(gRoot->at("cgi-bin").c_str()) == 0);
    int rc = loadTileStore();
    FUZZ_CHECK(chdir(here) == 0);
    FUZZ_CHECK(rc == 0 || rc == -2 || rc == -3);
    if (rc == 0)
        checkStore();
    resetTileStore();
    return 0;
}
