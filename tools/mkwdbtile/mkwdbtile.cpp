// mkwdbtile: writes a WDBTILE file from GSHHG's binned shoreline, border and river files, and a
// summary of what it wrote (points, polylines, level histogram per layer) on standard error.
#include "gshhg.h"
#include "simplify.h"
#include "wdbbuild.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

// Turns the options into a SourceOptions, reads the GSHHG files that the chosen layers need and
// collects their lines in one list. buildLines works on that whole list, wdbtileBytes encodes the
// result in memory, and writeFileAtomic stores it, so a failure in reading or encoding comes
// before the output is written. The summary is taken from the same built lines and printed last.
// The exit status is 2 for wrong options and 1 for a failure in reading, encoding or writing.
static const char *LAYER_NAMES[WDB_NLAYERS] = {"coastline", "lakes+rivers", "national", "internal"};

static void usage(FILE *f) {
    std::fprintf(f,
                 "usage: mkwdbtile [-r c|l|i|h|f] [-d dir] [-o file] [-L layers] [-I] [-C] [-M]\n"
                 "  -r res     GSHHG resolution (default i)\n"
                 "  -d dir     folder of the binned GSHHG files (default /usr/share/gmt-gshhg)\n"
                 "  -o file    the WDBTILE file to write (default WDBTILE)\n"
                 "  -L layers  layers to write, digits 0 to 3 (default 0123): 0 coastline,\n"
                 "             1 lakes and rivers, 2 national borders, 3 internal borders\n"
                 "  -I         add intermittent rivers; -C add canals; -M add marine borders\n");
}

static void printSummary(const WdbSummary &s, char res, size_t bytes) {
    long lines = 0, points = 0, zoom1 = 0;
    for (int l = 0; l < WDB_NLAYERS; l++) {
        lines += s.lines[l];
        points += s.points[l];
        // Levels 0 to 2 are the ones drawn at zoom 1: levelZoom gives 0.5 up to level 1, 1.0 for
        // level 2 and already 3.0 for level 3.
        zoom1 += s.levels[l][0] + s.levels[l][1] + s.levels[l][2];
    }
    std::fprintf(stderr, "mkwdbtile: resolution %c: %ld points in %ld polylines, %zu bytes\n", res,
                 points, lines, bytes);
    std::fprintf(stderr, "%-13s %9s %9s", "layer", "polylines", "points");
    // The heading is 8 + 2 characters wide to line up with the %10ld columns below; likewise %-13s
    // matches the digit, space and 11-character name of each row.
    for (int v = 0; v <= LEVEL_MAX; v++)
        std::fprintf(stderr, " %8s%-2d", "level ", v);
    std::fprintf(stderr, "\n");
    for (int l = 0; l < WDB_NLAYERS; l++) {
        std::fprintf(stderr, "%d %-11s %9ld %9ld", l, LAYER_NAMES[l], s.lines[l], s.points[l]);
        for (int v = 0; v <= LEVEL_MAX; v++)
            std::fprintf(stderr, " %10ld", s.levels[l][v]);
        std::fprintf(stderr, "\n");
    }
    // Without any points the share is printed as 0 instead of dividing by zero.
    std::fprintf(stderr, "points drawn at zoom 1: %ld (%.1f%%)\n", zoom1,
                 points ? 100.0 * zoom1 / points : 0.0);
}

int main(int argc, char **argv) {
    char res = 'i';
    std::string dir = "/usr/share/gmt-gshhg", outPath = "WDBTILE";
    SourceOptions opt = defaultSourceOptions();
    int c;
    while ((c = getopt(argc, argv, "r:d:o:L:ICMh")) != -1) {
        switch (c) {
        case 'r':
            // The length test is needed because strchr also finds the terminating null, so an
            // empty value would otherwise pass as a resolution.
            if (std::strlen(optarg) != 1 || !std::strchr("clihf", optarg[0])) {
                std::fprintf(stderr, "mkwdbtile: resolution must be one of c, l, i, h, f\n");
                return 2;
            }
            res = optarg[0];
            break;
        case 'd':
            dir = optarg;
            break;
        case 'o':
            outPath = optarg;
            break;
        case 'L':
            // The given digits replace the default set, so all layers are switched off first: -L
            // 02 leaves only coastline and national borders. When -L is repeated, the last one
            // counts.
            for (bool &l : opt.layers)
                l = false;
            for (const char *p = optarg; *p; p++) {
                if (*p < '0' || *p > '3') {
                    std::fprintf(stderr, "mkwdbtile: layers are digits 0 to 3\n");
                    return 2;
                }
                opt.layers[*p - '0'] = true;
            }
            break;
        case 'I':
            opt.intermittent = true;
            break;
        case 'C':
            opt.canals = true;
            break;
        case 'M':
            opt.marine = true;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    // getopt stops at operands, and this program takes none.
    if (optind != argc) {
        usage(stderr);
        return 2;
    }

    std::vector<SourceLine> src;
    const GshhgKind kinds[3] = {GSHHG_SHORE, GSHHG_RIVER, GSHHG_BORDER};
    for (GshhgKind kind : kinds) {
        // The shoreline file serves both the coastline and the lakes, so layer 1 needs two files,
        // shoreline and river. With -L 2 only the border file is read, and the others need not
        // exist.
        bool wanted = kind == GSHHG_SHORE   ? opt.layers[0] || opt.layers[1]
                      : kind == GSHHG_RIVER ? opt.layers[1]
                                            : opt.layers[2] || opt.layers[3];
        if (!wanted)
            continue;
        // Declared inside the loop, so the pieces of one file are freed before the next is read;
        // src carries on across all kinds.
        GshhgFile file;
        std::string err;
        if (gshhgRead(gshhgPath(dir, kind, res), kind, &file, &err) != 0) {
            std::fprintf(stderr, "mkwdbtile: %s\n", err.c_str());
            return 1;
        }
        gshhgSources(DEFAULT_SCALE, file, opt, &src);
    }

    // Takes the same scale as gshhgSources above; a change of scale has to reach both calls.
    std::vector<WdbLine> lines = buildLines(DEFAULT_SCALE, src);
    std::string bytes, err;
    if (!wdbtileBytes(lines, &bytes)) {
        std::fprintf(stderr, "mkwdbtile: too much data for one WDBTILE file\n");
        return 1;
    }
    if (writeFileAtomic(outPath, bytes, &err) != 0) {
        std::fprintf(stderr, "mkwdbtile: cannot write %s\n", err.c_str());
        return 1;
    }
    printSummary(summarize(lines), res, bytes.size());
    return 0;
}
