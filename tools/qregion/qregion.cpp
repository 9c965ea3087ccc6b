// qregion: draws a world view with the map module, as zelworld does, then a region on it with
// the trixel renderer (a great-circle polygon or a latitude/longitude box, optionally over a tint
// of the whole globe), and writes the interlaced GIF. An example of calling the renderer, and a
// way to look at real regions.
//
//   qregion [options] OUT.gif     (OUT.gif "-" writes to standard output)
//
// Exit status 0 when the picture was written (the region drawn, also as the glyph or off the
// visible side), 1 when no region could be drawn or the picture not written, 2 for a usage error;
// a failure of the map (setup file, tile file) ends the program with its message and status 255.
// Only a complete picture is ever written.
#include "QV.h"
#include "gdblend.h"
#include "gdmap.h"
#include "gifwrite.h"
#include "trixels.h"
#include "worldview.h"

#include "sqtFuncs.h"
#include "sqtQNodes.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

static const char usage[] =
    "usage: qregion [options] OUT.gif\n"
    "  --root DIR        installation root: the map's tile file is found through\n"
    "                    DIR/lib/conf/SETUP.dat (default: ../lib/conf/SETUP.dat from here)\n"
    "  --proj ortho|plate  projection (ortho)\n"
    "  --size WxH        picture size in pixels (400x300)\n"
    "  --center LAT,LON  map centre in whole degrees (0,0)\n"
    "  --zoom Z          zoom 1 to 20 (1)\n"
    "  --grid N          grid spacing in degrees, 0 for none (20)\n"
    "  --nomap           no world map, only the background\n"
    "  --poly LAT,LON,LAT,LON,...  polygon with great-circle edges, degrees\n"
    "  --box LAT0,LON0,LAT1,LON1   latitude/longitude box, eastwards from LON0, degrees\n"
    "  --pole 0|1|2      inside: found (0), holds the north (1) or the south pole (2)\n"
    "  --depth N         outline depth 1 to 10 (8)\n"
    "  --color R,G,B     region colour (0,102,204)\n"
    "  --global R,G,B    tint the whole globe first\n"
    "  --label TEXT      glyph shown for a tiny region (region)\n";

// Options as read from the command line.
struct Options {
    std::string root;
    int proj = 1, width = 400, height = 300, clat = 0, clon = 0, grid = 20;
    double zoom = 1;
    bool map = true;
    std::vector<double> vertices; // lat, lon pairs in degrees
    bool greatCircle = true;
    int pole = 0, depth = 8;
    int rgb[3] = {0, 102, 204};
    bool global = false;
    int globalRgb[3] = {0, 0, 0};
    std::string label = "region";
    std::string out;
};

[[noreturn]] static void usageError(const std::string &msg) {
    fprintf(stderr, "qregion: %s\n%s", msg.c_str(), usage);
    exit(2);
}

// The numbers of a comma-separated list, each finite and read in full; false otherwise.
static bool numbers(const char *text, std::vector<double> &out) {
    out.clear();
    const char *p = text;
    for (;;) {
        char *end;
        errno = 0;
        double d = strtod(p, &end);
        if (end == p || errno == ERANGE || !isfinite(d))
            return false;
        out.push_back(d);
        if (*end == '\0')
            return true;
        if (*end != ',')
            return false;
        p = end + 1;
    }
}

// One whole number in lo..hi from text, or a usage error naming the option.
static int wholeIn(const char *opt, const char *text, int lo, int hi) {
    std::vector<double> v;
    if (!numbers(text, v) || v.size() != 1 || v[0] != floor(v[0]) || v[0] < lo || v[0] > hi) {
        usageError(std::string(opt) + " needs a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi) + ", not " + text);
    }
    return (int)v[0];
}

static void readColor(const char *text, int rgb[3]) {
    std::vector<double> v;
    if (!numbers(text, v) || v.size() != 3)
        usageError(std::string("a colour is R,G,B, not ") + text);
    for (int k = 0; k < 3; ++k) {
        if (v[k] != floor(v[k]) || v[k] < 0 || v[k] > 255)
            usageError(std::string("colour components are whole numbers from 0 to 255, not ") +
                       text);
        rgb[k] = (int)v[k];
    }
}

// Latitudes within -90..90 and longitudes within -180..180, in pairs.
static void readVertices(const char *text, size_t npairs, Options &o) {
    if (!numbers(text, o.vertices) || o.vertices.size() % 2 != 0 ||
        (npairs != 0 && o.vertices.size() != 2 * npairs) || o.vertices.empty())
        usageError(std::string("vertices are LAT,LON pairs of numbers, not ") + text);
    for (size_t i = 0; i < o.vertices.size(); i += 2)
        if (fabs(o.vertices[i]) > 90 || fabs(o.vertices[i + 1]) > 180)
            usageError(std::string("latitudes lie in -90..90 and longitudes in -180..180: ") +
                       text);
}

static Options readOptions(int argc, char **argv) {
    Options o;
    bool region = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--nomap") {
            o.map = false;
            continue;
        }
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
            if (!o.out.empty())
                usageError(std::string("one output file only, not also ") + argv[i]);
            o.out = a;
            continue;
        }
        if (i + 1 >= argc)
            usageError(std::string(argv[i]) + " needs a value");
        const char *val = argv[++i];
        if (a == "--root") {
            o.root = val;
        } else if (a == "--proj") {
            if (strcmp(val, "ortho") != 0 && strcmp(val, "plate") != 0)
                usageError(std::string("the projection is ortho or plate, not ") + val);
            o.proj = strcmp(val, "ortho") == 0 ? 1 : 0;
        } else if (a == "--size") {
            int w, h;
            char tail;
            // The limits of zelworld's requests: GIF sides, and its default picture limit.
            if (sscanf(val, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                w > QV_PICTURE_MAX_SIDE || h > QV_PICTURE_MAX_SIDE ||
                (long long)w * h > QV_DEFAULT_MAX_PIXELS)
                usageError(std::string("the size is WxH with sides up to 65535 and at most "
                                       "25000000 pixels, not ") +
                           val);
            o.width = w, o.height = h;
        } else if (a == "--center") {
            std::vector<double> v;
            if (!numbers(val, v) || v.size() != 2 || v[0] != floor(v[0]) || v[1] != floor(v[1]) ||
                fabs(v[0]) > 90 || fabs(v[1]) > 180)
                usageError(std::string("the centre is LAT,LON in whole degrees, not ") + val);
            o.clat = (int)v[0], o.clon = (int)v[1];
        } else if (a == "--zoom") {
            std::vector<double> v;
            if (!numbers(val, v) || v.size() != 1 || v[0] < 1 || v[0] > 20)
                usageError(std::string("the zoom lies in 1..20, not ") + val);
            o.zoom = v[0];
        } else if (a == "--grid") {
            o.grid = wholeIn("--grid", val, 0, 90);
        } else if (a == "--poly" || a == "--box") {
            if (region)
                usageError(std::string("one region only, not also ") + argv[i - 1]);
            region = true;
            o.greatCircle = a == "--poly";
            readVertices(val, o.greatCircle ? 0 : 2, o);
        } else if (a == "--pole") {
            o.pole = wholeIn("--pole", val, 0, 2);
        } else if (a == "--depth") {
            o.depth = wholeIn("--depth", val, 1, 10);
        } else if (a == "--color") {
            readColor(val, o.rgb);
        } else if (a == "--global") {
            readColor(val, o.globalRgb);
            o.global = true;
        } else if (a == "--label") {
            o.label = val;
        } else {
            usageError(std::string("unknown option ") + argv[i - 1]);
        }
    }
    if (o.out.empty())
        usageError("no output file");
    if (!region && !o.global)
        usageError("nothing to draw: give --poly, --box or --global");
    return o;
}

// Writes the picture to path ("-": standard output). A file is written beside its final name
// and renamed into place, so a failure leaves no half-written picture. Returns 0 or -1.
static int writeGif(gdImagePtr im, const std::string &path) {
    gdImageInterlace(im, 1);
    if (path == "-")
        return gifWrite(im, stdout) == 0 && fflush(stdout) == 0 ? 0 : -1;
    std::string tmp = path + ".part";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (f == nullptr)
        return -1;
    bool ok = gifWrite(im, f) == 0 && !ferror(f);
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

int main(int argc, char **argv) {
    Options o = readOptions(argc, argv);
    // The map finds its setup file as zelworld does, relative to the program's folder.
    if (!o.root.empty() && o.map && chdir((o.root + "/cgi-bin").c_str()) != 0) {
        fprintf(stderr, "qregion: cannot enter %s/cgi-bin: %s\n", o.root.c_str(), strerror(errno));
        return 1;
    }
    Proj = o.proj;
    Width = o.width;
    Height = o.height;
    CLat = o.clat;
    CLon = o.clon;
    Zoom = o.zoom;
    Trans = 0;
    Politic = 1;
    LakeRiver = 1;
    GridInc = o.grid;
    View *v = initView();
    if (v == nullptr) {
        fprintf(stderr, "qregion: no memory for the view\n");
        return 1;
    }
    if (o.map) {
        drawView(v);
    } else {
        gdImageFilledRectangle(v->image, 0, 0, v->width - 1, v->height - 1, v->gc_init.color);
        sqt_icosinit();
        sqtQ_init();
    }

    if (o.global)
        drawQglobal(v, o.globalRgb[0], o.globalRgb[1], o.globalRgb[2]);
    if (!o.vertices.empty()) {
        const double rad = 3.141592653589793 / 180;
        std::vector<double> lats, lons;
        for (size_t i = 0; i < o.vertices.size(); i += 2) {
            lats.push_back(o.vertices[i] * rad);
            lons.push_back(o.vertices[i + 1] * rad);
        }
        // A box gives its opposite corners as vertices 0 and 2.
        if (!o.greatCircle) {
            lats.insert(lats.begin() + 1, lats[0]);
            lons.insert(lons.begin() + 1, lons[1]);
        }
        setQresolution(o.depth);
        int r = drawQmesh(v, lats.data(), lons.data(), (int)lats.size(), o.label.c_str(), o.rgb[0],
                          o.rgb[1], o.rgb[2], o.greatCircle, o.pole);
        if (r < 0) {
            fprintf(stderr, "qregion: no region\n");
            return 1;
        }
        fprintf(stderr, "qregion: %s\n", r == 1 ? "region too small, glyph drawn" : "region drawn");
    }
    if (writeGif(v->image, o.out) != 0) {
        fprintf(stderr, "qregion: cannot write %s\n", o.out.c_str());
        return 1;
    }
    return 0;
}
