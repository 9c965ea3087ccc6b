// The granules layer: the request's TIME and COLLECTION, the selection a map window stands for,
// and the footprints drawn into the window's picture by following each edge on the sphere until
// its projected pieces are straight to half a pixel. Keeps no state between calls.
#include "ZW_Granules.h"

#include "QV.h"
#include "ZS_Search.h"
#include "catTime.h"
#include "gdblend.h"
#include "sqtGeometry.h"
#include "sqtInit.h"
#include "sqtLocation.h"

#include <math.h>
#include <string.h>

#include <algorithm>

// How far an edge is followed before it is looked at again (degrees): short enough that a piece of
// a great circle whose ends lie on the globe's far side lies there wholly (it would need half a
// turn to come round), and that the flat map's shifts by a turn stay apart.
static const double PIECE_DEGREES = 10;
// A projected piece is drawn straight once its middle lies this close to its chord (pixels) and
// it is no longer than PIECE_PIXELS; a piece never splits more than PIECE_DEPTH times.
static const double PIECE_TOLERANCE = 0.5;
static const double PIECE_PIXELS = 64;
static const int PIECE_DEPTH = 24;
// The places a globe window's selection is found from: each side of the picture in this many
// steps, and the limb every LIMB_STEPS-th of a turn.
static const int SIDE_STEPS = 1024;
static const int LIMB_STEPS = 1440;

static const double DEG = M_PI / 180;

// --- TIME and COLLECTION ----------------------------------------------------------------------

// One end of TIME: a date (the whole day) or an RFC 3339 date-time (the second it names, floored
// at the low end and ceiled at the high end). 0, or -1 with the reason recorded.
static int readTimeText(const std::string &text, long long *lo, long long *hi) {
    if (text.size() == 10) {
        if (catParseTime(text.c_str(), lo) < 0)
            return -1;
        *hi = *lo + 86399;
        return 0;
    }
    if (catParseRfc3339(text.c_str(), CAT_TIME_FLOOR, lo) < 0)
        return -1;
    return catParseRfc3339(text.c_str(), CAT_TIME_CEIL, hi);
}

int ZW_ParseTime(const char *text, ZW_GranuleFilter *filter, ZW_Fault *fault) {
    std::string t = text;
    // Clients that fill every parameter send TIME= for none.
    if (t.empty()) {
        filter->start = LLONG_MIN;
        filter->end = LLONG_MAX;
        return 0;
    }
    size_t slash = t.find('/');
    long long lo, hi, lo2, hi2;
    int rc;
    if (slash == std::string::npos) {
        rc = readTimeText(t, &lo, &hi);
    } else if (t.find('/', slash + 1) != std::string::npos) {
        QV_Err(0, "an interval with a period is not taken, only start/end");
        rc = -1;
    } else {
        rc = readTimeText(t.substr(0, slash), &lo, &hi2);
        if (rc == 0)
            rc = readTimeText(t.substr(slash + 1), &lo2, &hi);
        if (rc == 0 && lo > hi)
            rc = QV_Err(0, "the interval ends before it starts");
    }
    if (rc < 0) {
        *fault = {"InvalidDimensionValue", std::string("TIME ") + text + ": " + QV_Errstr};
        return -1;
    }
    filter->start = lo;
    filter->end = hi;
    return 0;
}

int ZW_ParseCollections(const char *text, ZW_GranuleFilter *filter, ZW_Fault *fault) {
    std::vector<std::string> names;
    for (const char *p = text;;) {
        const char *comma = strchr(p, ',');
        size_t len = comma ? (size_t)(comma - p) : strlen(p);
        if (len)
            names.emplace_back(p, len);
        if (names.size() > CAT_MAX_COLLECTIONS) {
            *fault = {"InvalidParameterValue", "COLLECTION names too many collections"};
            return -1;
        }
        if (!comma)
            break;
        p = comma + 1;
    }
    filter->collections = std::move(names);
    return 0;
}

// --- the window's selection ---------------------------------------------------------------------

// The angle between two unit vectors, degrees.
static double arcDegrees(const Sqt_Point &a, const Sqt_Point &b) {
    double d = a.x * b.x + a.y * b.y + a.z * b.z;
    return acos(std::clamp(d, -1.0, 1.0)) / DEG;
}

// Metres on the globe's plane to picture coordinates and back.
static double planeToX(const MapWindow &w, double px) {
    return (px - w.minx) * w.width / (w.maxx - w.minx);
}
static double planeToY(const MapWindow &w, double py) {
    return (w.maxy - py) * w.height / (w.maxy - w.miny);
}

// The box holding the visible part of a globe window, the picture's rectangle within the disc:
// its latitudes and longitudes reach furthest on its boundary (or at a pole inside it), which is
// followed in small steps along the picture's sides within the disc and along the limb within the
// picture; the box is widened by the largest angle between places following each other, so that
// what lies between them is held too.
static int globeSelection(const MapWindow &win, CatBox *box) {
    std::vector<double> lons;
    double s = 90, n = -90, margin = 0;
    auto take = [&](double lon, double lat) {
        lons.push_back(lon);
        s = std::min(s, lat);
        n = std::max(n, lat);
    };
    const double sides[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {1, 1, -1, 0}, {0, 1, 0, -1}};
    for (const auto &side : sides) {
        Sqt_Point prev = {0, 0, 0};
        bool prevOk = false;
        for (int k = 0; k <= SIDE_STEPS; ++k) {
            double f = (double)k / SIDE_STEPS, lon, lat;
            double x = (side[0] + f * side[2]) * win.width,
                   y = (side[1] + f * side[3]) * win.height;
            bool ok = mapWindowUnproject(win, x, y, &lon, &lat) == 0;
            if (ok) {
                take(lon, lat);
                Sqt_Point v = catUnit(lon, lat);
                if (prevOk)
                    margin = std::max(margin, arcDegrees(v, prev));
                prev = v;
            }
            prevOk = ok;
        }
    }
    // The limb, just inside it so that it unprojects.
    double r = win.sphere_radius * (1 - 1e-9);
    for (int k = 0; k < LIMB_STEPS; ++k) {
        double a = 2 * M_PI * k / LIMB_STEPS, lon, lat;
        double x = planeToX(win, r * cos(a)), y = planeToY(win, r * sin(a));
        if (x >= 0 && x <= win.width && y >= 0 && y <= win.height &&
            mapWindowUnproject(win, x, y, &lon, &lat) == 0) {
            take(lon, lat);
            margin = std::max(margin, 360.0 / LIMB_STEPS);
        }
    }
    if (lons.empty())
        return -1;
    s = std::max(-90.0, s - margin);
    n = std::min(90.0, n + margin);
    for (int pole = -90; pole <= 90; pole += 180) {
        double x, y;
        if (mapWindowProject(win, 0, pole, &x, &y) == 0 && x >= -1 && x <= win.width + 1 &&
            y >= -1 && y <= win.height + 1) {
            (pole < 0 ? s : n) = pole;
            lons.push_back(-180);
            lons.push_back(180);
        }
    }
    // The longitudes taken are the circle but for its largest gap.
    std::sort(lons.begin(), lons.end());
    double gap = lons.front() + 360 - lons.back(), west = lons.front();
    for (size_t k = 1; k < lons.size(); ++k)
        if (lons[k] - lons[k - 1] > gap) {
            gap = lons[k] - lons[k - 1];
            west = lons[k];
        }
    double reach = std::max(fabs(s), fabs(n));
    double lonMargin = reach >= 89 ? 360 : margin / cos(reach * DEG);
    double width = 360 - gap + 2 * lonMargin;
    if (width >= 360) {
        *box = {-180, 360, s, n};
    } else {
        west -= lonMargin;
        west -= 360 * floor((west + 180) / 360);
        *box = {west, width, s, n};
    }
    return 0;
}

int ZW_WindowSelection(const MapWindow &win, CatQuery *query) {
    CatBox box;
    if (win.projection == MAP_WINDOW_ORTHO) {
        if (globeSelection(win, &box) < 0)
            return -1;
    } else {
        double s = std::clamp(win.s, -90.0, 90.0), n = std::clamp(win.n, -90.0, 90.0);
        if (s >= n)
            return -1;
        double width = std::min(win.e - win.w, 360.0);
        double west = width >= 360 ? -180 : win.w - 360 * floor((win.w + 180) / 360);
        box = {west, width, s, n};
    }
    CatShape shape;
    catShapeFromBox(box, &shape);
    query->shapes.push_back(std::move(shape));
    return 0;
}

// --- drawing ------------------------------------------------------------------------------------

namespace {

// A place on an edge: where it lies, its picture coordinates (on the flat map taken within half a
// turn of the previous place, so that an edge stays in one piece across 180 degrees) and whether
// the globe shows it.
struct Place {
    double lon, lat;
    double x, y;
    bool near;
};

// An edge: a great circle from a to b, or a line straight in longitude and latitude (a box's
// meridians and parallels) from (lon1, lat1) by (dlon, dlat).
struct Edge {
    bool greatCircle;
    Sqt_Point a, b;
    double lon1, lat1, dlon, dlat;
};

struct Canvas {
    const MapWindow &win;
    gdImagePtr image;
    int color;
    double period; // flat map: pixels per turn of longitude
};

} // namespace

static Place placeAt(const Canvas &c, const Edge &e, double t, double refX) {
    Place p;
    if (e.greatCircle) {
        double v[3] = {e.a.x + t * (e.b.x - e.a.x), e.a.y + t * (e.b.y - e.a.y),
                       e.a.z + t * (e.b.z - e.a.z)};
        xyz2ll(v, &p.lon, &p.lat);
    } else {
        p.lon = e.lon1 + t * e.dlon;
        p.lat = e.lat1 + t * e.dlat;
    }
    p.near = mapWindowProject(c.win, p.lon, p.lat, &p.x, &p.y) == 0;
    if (c.win.projection == MAP_WINDOW_FLAT) {
        p.near = true;
        p.x += c.period * nearbyint((refX - p.x) / c.period);
    }
    return p;
}

// Draws the straight line a to b, cut to the picture (with a pixel to spare) before it is made
// whole pixels, so that far ends never overflow.
static void drawClipped(const Canvas &c, double x0, double y0, double x1, double y1) {
    double lo = 0, hi = 1, dx = x1 - x0, dy = y1 - y0;
    const double bounds[4][2] = {
        {-dx, x0 + 1}, {dx, c.win.width + 1 - x0}, {-dy, y0 + 1}, {dy, c.win.height + 1 - y0}};
    for (const auto &[p, q] : bounds) {
        if (p == 0) {
            if (q < 0)
                return;
            continue;
        }
        double r = q / p;
        if (p < 0)
            lo = std::max(lo, r);
        else
            hi = std::min(hi, r);
        if (lo > hi)
            return;
    }
    gdImageLine(c.image, (int)floor(x0 + lo * dx), (int)floor(y0 + lo * dy),
                (int)floor(x0 + hi * dx), (int)floor(y0 + hi * dy), c.color);
}

// The shifts by a turn (flat map) that bring x0..x1, widened by slack, into the picture: the
// first and last; first > last when none does. The globe has the one shift 0.
static void shiftsOnPicture(const Canvas &c, double x0, double x1, double slack, int *first,
                            int *last) {
    if (c.win.projection != MAP_WINDOW_FLAT) {
        *first = 0;
        *last = (std::max(x0, x1) + slack < 0 || std::min(x0, x1) - slack > c.win.width) ? -1 : 0;
        return;
    }
    *first = (int)ceil((-std::max(x0, x1) - slack) / c.period);
    *last = (int)floor((c.win.width - std::min(x0, x1) + slack) / c.period);
}

static void drawPiece(const Canvas &c, const Place &a, const Place &b) {
    int first, last;
    shiftsOnPicture(c, a.x, b.x, 1, &first, &last);
    for (int k = first; k <= last; ++k)
        drawClipped(c, a.x + k * c.period, a.y, b.x + k * c.period, b.y);
}

// Follows the edge from a (at ta) to b (at tb), splitting it until its pieces are straight on the
// picture; on the globe only the near side is drawn, up to the limb.
static void followEdge(const Canvas &c, const Edge &e, double ta, const Place &a, double tb,
                       const Place &b, int depth) {
    if (!a.near && !b.near)
        return;
    double len = hypot(b.x - a.x, b.y - a.y);
    if (a.near != b.near && (depth >= PIECE_DEPTH || len < PIECE_TOLERANCE)) {
        // The limb lies between them: the near end is drawn to it.
        double tn = a.near ? ta : tb, tf = a.near ? tb : ta;
        for (int k = 0; k < 40; ++k) {
            double tm = (tn + tf) / 2;
            (placeAt(c, e, tm, a.x).near ? tn : tf) = tm;
        }
        Place limb = placeAt(c, e, tn, a.x);
        drawPiece(c, a.near ? a : limb, a.near ? limb : b);
        return;
    }
    double tm = (ta + tb) / 2;
    Place m = placeAt(c, e, tm, a.x);
    double dev = hypot(m.x - (a.x + b.x) / 2, m.y - (a.y + b.y) / 2);
    if (a.near == b.near && depth < PIECE_DEPTH) {
        // A piece wholly off the picture, with room for its bulge, is not followed further.
        int first, last;
        double slack = len + dev + 2;
        shiftsOnPicture(c, std::min({a.x, b.x, m.x}), std::max({a.x, b.x, m.x}), slack, &first,
                        &last);
        if (first > last || std::max({a.y, b.y, m.y}) + slack < 0 ||
            std::min({a.y, b.y, m.y}) - slack > c.win.height)
            return;
    }
    if (a.near == b.near &&
        (depth >= PIECE_DEPTH || (dev <= PIECE_TOLERANCE && len <= PIECE_PIXELS))) {
        drawPiece(c, a, b);
        return;
    }
    followEdge(c, e, ta, a, tm, m, depth + 1);
    followEdge(c, e, tm, m, tb, b, depth + 1);
}

// Draws one edge, cut first into pieces of at most PIECE_DEGREES and, for a line straight in
// longitude and latitude on the globe, at the meridians of the centre and its antipode, beyond
// which it turns towards or away from the viewer; refX places its start on the flat map. Returns
// the x of its end.
static double drawEdge(const Canvas &c, const Edge &e, double refX) {
    std::vector<double> cuts = {0, 1};
    double span = e.greatCircle ? arcDegrees(e.a, e.b) : std::max(fabs(e.dlon), fabs(e.dlat));
    int pieces = std::max(1, (int)ceil(span / PIECE_DEGREES));
    for (int k = 1; k < pieces; ++k)
        cuts.push_back((double)k / pieces);
    if (e.greatCircle) {
        // Equal steps of the chord are not equal steps of the arc; the cuts go by the arc.
        double theta = span * DEG;
        for (int k = 1; k < pieces; ++k) {
            double phi = theta * k / pieces;
            cuts[k + 1] = sin(phi) / (sin(phi) + sin(theta - phi));
        }
    } else if (c.win.projection == MAP_WINDOW_ORTHO && e.dlon != 0) {
        double lo = std::min(e.lon1, e.lon1 + e.dlon), hi = std::max(e.lon1, e.lon1 + e.dlon);
        for (double k = ceil((lo - c.win.lon0) / 180); c.win.lon0 + 180 * k <= hi; ++k) {
            double t = (c.win.lon0 + 180 * k - e.lon1) / e.dlon;
            if (t > 0 && t < 1)
                cuts.push_back(t);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    Place a = placeAt(c, e, 0, refX);
    for (size_t k = 1; k < cuts.size(); ++k) {
        Place b = placeAt(c, e, cuts[k], a.x);
        followEdge(c, e, cuts[k - 1], a, cuts[k], b, 0);
        a = b;
    }
    return a.x;
}

static Edge greatCircleEdge(double lon1, double lat1, double lon2, double lat2) {
    return {true, catUnit(lon1, lat1), catUnit(lon2, lat2), 0, 0, 0, 0};
}

static Edge straightEdge(double lon1, double lat1, double dlon, double dlat) {
    return {false, {0, 0, 0}, {0, 0, 0}, lon1, lat1, dlon, dlat};
}

// A footprint with no width and no height: a small cross where the globe shows it.
static void drawMark(const Canvas &c, double lon, double lat) {
    double x, y;
    if (mapWindowProject(c.win, lon, lat, &x, &y) != 0)
        return;
    int first, last;
    shiftsOnPicture(c, x, x, 3, &first, &last);
    for (int k = first; k <= last; ++k) {
        int px = (int)floor(x + k * c.period), py = (int)floor(y);
        gdImageLine(c.image, px - 2, py, px + 2, py, c.color);
        gdImageLine(c.image, px, py - 2, px, py + 2, c.color);
    }
}

static void drawFootprint(const Canvas &c, const CatShape &f) {
    if (f.kind == CAT_BOX) {
        const CatBox &b = f.box;
        if (b.width == 0 && b.s == b.n) {
            drawMark(c, b.w, b.s);
            return;
        }
        // The box's sides in turn; meridians that meet round the whole turn are no side, nor are
        // parallels at a pole.
        double x = 0;
        bool sides = b.width < 360;
        if (sides)
            x = drawEdge(c, straightEdge(b.w, b.s, 0, b.n - b.s), x);
        if (b.n < 90)
            x = drawEdge(c, straightEdge(b.w, b.n, b.width, 0), x);
        if (sides)
            x = drawEdge(c, straightEdge(b.w + b.width, b.n, 0, b.s - b.n), x);
        if (b.s > -90)
            drawEdge(c, straightEdge(b.w + b.width, b.s, -b.width, 0), x);
        return;
    }
    size_t n = f.lon.size();
    double x = 0;
    for (size_t k = 0; k < n; ++k) {
        size_t next = (k + 1) % n;
        x = drawEdge(c, greatCircleEdge(f.lon[k], f.lat[k], f.lon[next], f.lat[next]), x);
    }
}

// Pixels per degree of arc at the window's scale, the finer of its two directions.
static double pixelsPerDegree(const MapWindow &win) {
    if (win.projection == MAP_WINDOW_FLAT)
        return std::min(win.width / (win.e - win.w), win.height / (win.n - win.s));
    return std::min(win.width / (win.maxx - win.minx), win.height / (win.maxy - win.miny)) *
           win.sphere_radius * DEG;
}

// The coverage level whose trixels (about 63 degrees across at level 0, half as much a level
// deeper) stay at least this many pixels across.
static const double COVERAGE_PIXELS = 6;

static int coverageLevel(const MapWindow &win) {
    double ppd = pixelsPerDegree(win);
    int level = 0;
    while (level < CAT_COVERAGE_MAX_LEVEL && 63.4 / (2 << level) * ppd >= COVERAGE_PIXELS)
        ++level;
    return level;
}

// Shades every other pixel whose centre lies in a trixel of the coverage, so the map beneath
// shows between them.
static void drawCoverage(const Canvas &c, const CatResult &result, int level) {
    sqt_icosinit();
    for (int j = 0; j < c.win.height; ++j)
        for (int i = j & 1; i < c.win.width; i += 2) {
            double lon, lat;
            if (mapWindowUnproject(c.win, i + 0.5, j + 0.5, &lon, &lat) != 0)
                continue;
            Sqt_Trixel t;
            ll2xyz(lon, lat, t.center);
            sq_tra(&t, level);
            long off = sq_tr2off(&t);
            auto it = std::lower_bound(
                result.coverage.begin(), result.coverage.end(), off,
                [](const std::pair<long, long long> &e, long o) { return e.first < o; });
            if (it != result.coverage.end() && it->first == off)
                gdImageSetPixel(c.image, i, j, c.color);
        }
}

static int granuleColor(gdImagePtr image) {
    int color = gdImageColorExact(image, ZW_GRANULE_RED, ZW_GRANULE_GREEN, ZW_GRANULE_BLUE);
    if (color < 0)
        color = gdImageColorAllocate(image, ZW_GRANULE_RED, ZW_GRANULE_GREEN, ZW_GRANULE_BLUE);
    if (color < 0)
        color = gdImageColorClosest(image, ZW_GRANULE_RED, ZW_GRANULE_GREEN, ZW_GRANULE_BLUE);
    return color;
}

long long ZW_DrawGranules(const MapWindow &win, CatStore *store, const ZW_GranuleFilter &filter,
                          gdImagePtr image) {
    CatQuery query;
    if (ZW_WindowSelection(win, &query) < 0)
        return 0;
    query.collections = filter.collections;
    query.start = filter.start;
    query.end = filter.end;
    query.limit = ZW_MAX_FOOTPRINTS;
    CatResult result;
    if (catSearch(store, query, &result) < 0)
        return -1;
    int level = -1;
    if (result.total > ZW_MAX_FOOTPRINTS) {
        query.coverage = level = coverageLevel(win);
        if (catSearch(store, query, &result) < 0)
            return -1;
    }
    Canvas c = {win, image, granuleColor(image),
                win.projection == MAP_WINDOW_FLAT ? 360 * win.width / (win.e - win.w) : 0};
    gdWriteStruct mode = gdCurrent;
    gdCurrent.writemode = 1;
    if (level >= 0)
        drawCoverage(c, result, level);
    else
        for (const CatFetched &g : result.granules)
            drawFootprint(c, g.footprint);
    gdCurrent = mode;
    return result.total;
}

// --- the capabilities ---------------------------------------------------------------------------

int ZW_GranulesTimeDimension(CatStore *store, std::string *xml) {
    std::vector<CatExtent> extents;
    if (catCollectionExtents(store, &extents) < 0)
        return -1;
    long long first = LLONG_MAX, last = LLONG_MIN;
    for (const CatExtent &e : extents)
        if (e.count > 0) {
            first = std::min(first, e.start);
            last = std::max(last, e.end);
        }
    xml->clear();
    if (first > last)
        return 0;
    std::string range = catFormatTime(first) + "/" + catFormatTime(last);
    *xml = "<Dimension name=\"time\" units=\"ISO8601\" default=\"" + range +
           "\" nearestValue=\"0\">" + range + "/PT1S</Dimension>";
    return 0;
}

CatStore *ZW_OpenCatalogue(void) {
    CatKind kind;
    std::string target = ZS_CatalogueTarget(&kind);
    return catOpenAs(kind, target.c_str());
}
