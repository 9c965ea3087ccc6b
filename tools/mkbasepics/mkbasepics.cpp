// mkbasepics: makes the base pictures of zelflat and zelglobe (world, globe and globe.gd, north,
// south) and pics.json with their geometry, from a WDBTILE file and the GSHHG shoreline file of
// the same resolution, whose polygons give the land and water fill.
//
// Exit status 0 when every file was written, 1 when something could not be read or written (no
// file is ever left half written), 2 for a usage error.
#include "basepics.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static void usage(FILE *f) {
    std::fprintf(f, "usage: mkbasepics [-r c|l|i|h|f] [-d dir] [-t dir] [-o dir]\n"
                    "  -r res    GSHHG resolution of the shoreline fill (default i, as WDBTILE)\n"
                    "  -d dir    folder of the binned GSHHG files (default /usr/share/gmt-gshhg)\n"
                    "  -t dir    folder holding WDBTILE (default .)\n"
                    "  -o dir    folder the pictures are written to (default .)\n");
}

int main(int argc, char **argv) {
    char res = 'i';
    std::string gshhgDir = "/usr/share/gmt-gshhg", tileDir = ".", outDir = ".";
    int c;
    while ((c = getopt(argc, argv, "r:d:t:o:h")) != -1) {
        switch (c) {
        case 'r':
            if (std::strlen(optarg) != 1 || !std::strchr("clihf", optarg[0])) {
                std::fprintf(stderr, "mkbasepics: resolution must be one of c, l, i, h, f\n");
                return 2;
            }
            res = optarg[0];
            break;
        case 'd':
            gshhgDir = optarg;
            break;
        case 't':
            tileDir = optarg;
            break;
        case 'o':
            outDir = optarg;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    if (optind != argc) {
        usage(stderr);
        return 2;
    }

    std::string err, shorePath = gshhgPath(gshhgDir, GSHHG_SHORE, res);
    GshhgFile shore;
    if (gshhgRead(shorePath, GSHHG_SHORE, &shore, &err) != 0) {
        std::fprintf(stderr, "mkbasepics: %s\n", err.c_str());
        return 1;
    }
    long broken = 0;
    std::vector<ShoreRing> rings = rebuildRings(shore, &broken);
    std::fprintf(stderr, "mkbasepics: %zu shoreline polygons from %s", rings.size(),
                 shorePath.c_str());
    if (broken)
        std::fprintf(stderr, " (%ld could not be closed and are not filled)", broken);
    std::fprintf(stderr, "\n");
    if (loadTilesFrom(tileDir, &err) != 0 || writeBasePictures(outDir, rings, &err) != 0) {
        std::fprintf(stderr, "mkbasepics: %s\n", err.c_str());
        return 1;
    }
    for (const BasePicture &p : BASE_PICTURES)
        std::fprintf(stderr, "mkbasepics: wrote %s/%s%s\n", outDir.c_str(), p.name,
                     p.geometry.kind == BASE_ORTHO ? " (and .gd)" : "");
    return 0;
}
