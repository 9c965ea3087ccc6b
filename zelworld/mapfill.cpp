// The filled world map. The coastlines, projected, are a set of closed rings, and so are the lake
// shores when the map draws lakes; a pixel is land when a path to it from a place of known class
// crosses them an odd number of times, whatever their nesting (land, lake, island in the lake).
// Each row is filled from its west end, whose class follows from a walk down a line: the map's
// boundary (the globe's limb, the flat map's west edge), walked from a pole, while the picture
// shows it; else, zoomed in, the picture's own west edge, walked from one point of it whose class a
// crossing count along its meridian gives, and then only the tiles around the picture are read.
// Only edges are needed, not whole rings, so the tiles' polylines serve as they are. No state is
// kept between calls.
#include "mapfill.h"

#include "projection.h"
#include "wdbtile.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

const int FILL_RGB[FILL_COLOURS][3] = {
    {255, 255, 255}, // space
    {170, 206, 230}, // sea
    {238, 232, 204}, // land
    {24, 64, 112},   // coastline
    {120, 136, 156}, // coastline, far side
    {255, 255, 255}, // grid
    {200, 214, 226}, // grid, far side
    {0, 96, 224},    // lakes and rivers
    {112, 160, 208}, // lakes and rivers, far side
    {176, 16, 64},   // national borders
    {208, 150, 170}, // national borders, far side
    {136, 72, 168},  // internal borders
    {190, 160, 210}, // internal borders, far side
};

namespace {
constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double TWO_PI = 6.283185307179586;
constexpr double RAD_PER_DEG = 0.017453292519943295;
// Longitudes this close to a meridian lie on it (the flat map's west edge, a counting ray): a
// float's rounding at pi, far below an arc minute.
constexpr double SEAM_SNAP = 1e-6;

// What the edges leave for the rows: per picture row, the crossings inside the picture and the
// parity of those left of it; the crossings of the line the rows start from (the map's west
// boundary, or the vertical line x = walkX); and the crossings of the globe's anchor segment,
// which joins a pole to the limb.
struct Crossings {
    int width, height;
    double center_x, center_y; // the offsets of pixel (0, 0) from the map centre, negated
    bool onWalkLine;           // rows start on x = walkX, the picture's west edge
    double walkX;
    // x offsets of crossings left of the last pixel. A float holds an offset to a few parts in
    // 10^8, as the tile store holds the points' positions, so even a window far from its centre
    // loses nothing the points had.
    std::vector<std::vector<float>> row;
    std::vector<unsigned char> leftParity; // crossings left of the first pixel, mod 2
    std::vector<double> boundary;          // y offsets where rings cross the west boundary
    double anchorX, anchorFrom, anchorTo;  // the anchor segment: x = anchorX, y in (from, to]
    int anchorCount;                       // its crossings
};
} // namespace

static void addEdge(Crossings *c, double x1, double y1, double x2, double y2);
static void eachLakeShore(const Tile *t, int resolution, PolylineFn fn, void *ctx);
static void collectTile(Crossings *c, int ilat, int ilon, int resolution, int lakes,
                        const MapFrame &f);
static void paintRows(gdImagePtr im, Crossings *c, const MapFrame &f, int topClass);
static int tileOnFarSide(int ilat, int ilon, double center_lat, double center_lon);
static bool pictureBounds(const Crossings &c, const MapFrame &f, double bounds[4]);
static bool tileNear(int ilat, int ilon, double center_lon, const double bounds[4]);
static int walkLineTopClass(Crossings *c, const MapFrame &f, int resolution, int lakes);

// x reduced to -pi .. pi by whole turns, as remainder(x, 2 pi) gives it: that is exact, so an x
// already in range, as most are, comes back unchanged and needs no call.
static inline double turnRemainder(double x) {
    return x >= -PI && x <= PI ? x : remainder(x, TWO_PI);
}

// Tiles around a zoomed-in picture are read when their box comes this close to the part of the
// sphere it shows: more than any coastline edge is long, so no edge from a tile left out reaches
// into the picture.
static const double TILE_MARGIN = 5 * 0.017453292519943295;

int initFilledGC(View *v) {
    int c[FILL_COLOURS];
    for (int k = 0; k < FILL_COLOURS; ++k) {
        c[k] = gdImageColorAllocate(v->image, FILL_RGB[k][0], FILL_RGB[k][1], FILL_RGB[k][2]);
        if (c[k] < 0)
            return -1;
    }
    const struct {
        MapGCStr *pen;
        int colour;
    } pens[] = {{&v->gc_init, FILL_SPACE},         {&v->gc_cil, FILL_COAST},
                {&v->gc_cil_bk, FILL_COAST_BK},    {&v->gc_grid, FILL_GRID},
                {&v->gc_grid_bk, FILL_GRID_BK},    {&v->gc_riv, FILL_RIVER},
                {&v->gc_riv_bk, FILL_RIVER_BK},    {&v->gc_ibd, FILL_NATIONAL},
                {&v->gc_ibd_bk, FILL_NATIONAL_BK}, {&v->gc_nbd, FILL_INTERNAL},
                {&v->gc_nbd_bk, FILL_INTERNAL_BK}};
    for (const auto &p : pens) {
        p.pen->color = c[p.colour];
        p.pen->line_width = 1;
    }
    return 0;
}

int fillWorldMap(gdImagePtr drawable, int resolution, int lakes, int projection, double center_lat,
                 double center_lon, double radius, int center_x, int center_y) {
    return fillFrameMap(
        drawable, resolution, lakes,
        zelworldFrame(projection, radius, center_lat, center_lon, center_x, center_y));
}

int fillFrameMap(gdImagePtr drawable, int resolution, int lakes, const MapFrame &f) {
    const double center_lat = f.center_lat, center_lon = f.center_lon;
    const int projection = f.projection;
    if (resolution <= 0)
        resolution = 5;
    int rc = loadTileStore();
    if (rc != 0)
        return rc;
    Crossings c;
    c.width = gdImageSX(drawable);
    c.height = gdImageSY(drawable);
    // zelworld's pixels lie at whole offsets from its centre pixel; a window's pixels are classed
    // by their centres, half a pixel in from their corners.
    c.center_x = f.exact ? f.origin_x - 0.5 : f.origin_x;
    c.center_y = f.exact ? f.origin_y - 0.5 : f.origin_y;
    c.row.resize((size_t)c.height);
    c.leftParity.assign((size_t)c.height, 0);
    c.anchorX = 0;
    c.anchorFrom = c.anchorTo = 0;
    c.anchorCount = 0;
    double bounds[4];
    c.onWalkLine = pictureBounds(c, f, bounds);
    c.walkX = -c.center_x;
    // The class at the top of the west boundary: the north pole's on the flat map; on the globe
    // the top of the limb's, reached from the pole on the near side.
    int topClass = FILL_SEA;
    if (c.onWalkLine) {
        for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
            for (int ilon = 0; ilon < TILE_NLON; ++ilon)
                if (tileNear(ilat, ilon, center_lon, bounds))
                    collectTile(&c, ilat, ilon, resolution, lakes, f);
        topClass = walkLineTopClass(&c, f, resolution, lakes);
    } else if (projection == 0) {
        for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
            for (int ilon = 0; ilon < TILE_NLON; ++ilon)
                collectTile(&c, ilat, ilon, resolution, lakes, f);
    } else {
        double pole = center_lat >= 0 ? HALF_PI : -HALF_PI, x, y;
        frameOffset(f, pole, 0, &x, &y);
        // The segment from the pole on the near side straight up (or down) to the limb.
        c.anchorFrom = center_lat >= 0 ? y : -f.radius_y;
        c.anchorTo = center_lat >= 0 ? f.radius_y : y;
        for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
            for (int ilon = 0; ilon < TILE_NLON; ++ilon)
                if (!tileOnFarSide(ilat, ilon, center_lat, center_lon))
                    collectTile(&c, ilat, ilon, resolution, lakes, f);
        int poleClass = center_lat >= 0 ? FILL_SEA : fillClassAt(-HALF_PI, 0, resolution, lakes);
        int limbClass = poleClass ^ (c.anchorCount & 1 ? FILL_SEA ^ FILL_LAND : 0);
        // Walked up from the bottom of the limb, every crossing of the west half lies behind.
        topClass = center_lat >= 0 || c.boundary.size() % 2 == 0 ? limbClass
                                                                 : limbClass ^ FILL_SEA ^ FILL_LAND;
    }
    paintRows(drawable, &c, f, topClass);
    return 0;
}

int fillClassAt(double lat, double lon, int resolution, int lakes) {
    struct Ray {
        double lat, lon;
        int count;
    } ray{lat, lon, 0};
    auto crossings = [](void *ctx, int n) {
        Ray &r = *(Ray *)ctx;
        for (int k = 0; k + 1 < n; ++k) {
            // Longitudes relative to the ray, in -pi .. pi, so the ray may lie on 180 degrees; a
            // point on the ray's meridian lies on it from whichever side its float comes.
            double d1 = turnRemainder(segment[k].lon - r.lon);
            double d2 = turnRemainder(segment[k + 1].lon - r.lon);
            d1 = fabs(d1) < SEAM_SNAP ? 0 : d1;
            d2 = fabs(d2) < SEAM_SNAP ? 0 : d2;
            if ((d1 < 0) == (d2 < 0))
                continue;
            double t = d1 / (d1 - d2);
            if (segment[k].lat + t * (segment[k + 1].lat - segment[k].lat) > r.lat)
                r.count++;
        }
    };
    // Only the tiles whose band of longitudes holds the meridian have edges across it.
    double deg = remainder(lon / RAD_PER_DEG, 360.0);
    for (int ilon = 0; ilon < TILE_NLON; ++ilon) {
        double west = 20.0 * ilon - 180, east = west + 20;
        bool holds = (deg >= west && deg <= east) || (ilon == 0 && deg >= 180) ||
                     (ilon == TILE_NLON - 1 && deg <= -180);
        if (!holds)
            continue;
        for (int ilat = 0; ilat < TILE_NLAT; ++ilat) {
            eachPolyline(&tile[ilat][ilon], 0, resolution, segment, segmentMax, crossings, &ray);
            if (lakes)
                eachLakeShore(&tile[ilat][ilon], resolution, crossings, &ray);
        }
    }
    return ray.count & 1 ? FILL_LAND : FILL_SEA;
}

// The crossings of one projected edge with the picture's rows (a row at y counts an edge whose
// ends lie on either side, y1 <= y < y2 or the reverse), with the walk line and with the anchor
// segment. A line at x counts an edge with one end left of it (x1 < x) and the other not.
static void addEdge(Crossings *c, double x1, double y1, double x2, double y2) {
    if (c->onWalkLine && (x1 < c->walkX) != (x2 < c->walkX))
        c->boundary.push_back(y1 + (c->walkX - x1) * (y2 - y1) / (x2 - x1));
    if ((x1 < c->anchorX) != (x2 < c->anchorX)) {
        double y = y1 + (c->anchorX - x1) * (y2 - y1) / (x2 - x1);
        if (y > c->anchorFrom && y <= c->anchorTo)
            c->anchorCount++;
    }
    if (y1 == y2)
        return;
    double lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
    // Row j lies at y = center_y - j: rows with lo <= y < hi.
    double jfrom = floor(c->center_y - hi) + 1, jto = floor(c->center_y - lo);
    if (jfrom < 0)
        jfrom = 0;
    if (jto > c->height - 1)
        jto = c->height - 1;
    double slope = (x2 - x1) / (y2 - y1), first = -c->center_x, last = c->width - 1 - c->center_x;
    for (int j = (int)jfrom; j <= (int)jto; ++j) {
        double x = x1 + (c->center_y - j - y1) * slope;
        if (x < first) {
            // Left of the walk line, a crossing lies behind where the row starts.
            if (!c->onWalkLine)
                c->leftParity[j] ^= 1;
        } else if (x < last)
            c->row[j].push_back((float)x);
    }
}

// The flat map: a point's offset is linear in its angles, its longitude taken in -pi .. pi from
// the centre, so the west edge holds the meridian opposite the centre. An edge across that
// meridian is cut there and crosses the west boundary.
struct FlatCollect {
    Crossings *c;
    double center_lat, center_lon, scale_x, scale_y; // pixels per radian
};

static void flatPolyline(void *ctx, int n) {
    const FlatCollect &f = *(const FlatCollect *)ctx;
    double r = f.scale_x * PI, px = 0, py = 0;
    for (int k = 0; k < n; ++k) {
        // The two longitudes of 180 degrees, stored as floats a little beyond +-pi, must land on
        // the same edge, or a ring would pass the edge twice where it passes it once.
        double d = turnRemainder(segment[k].lon - f.center_lon);
        if (d >= PI - SEAM_SNAP)
            d -= TWO_PI;
        double x = d * f.scale_x, y = (segment[k].lat - f.center_lat) * f.scale_y;
        if (k > 0) {
            if (fabs(x - px) <= r) {
                addEdge(f.c, px, py, x, y);
            } else {
                // Across the map's west and east edge, which are one meridian: the far end, moved
                // by a turn of longitude, gives the height where the edge passes it.
                double edge = x > px ? -r : r, xs = x > px ? x - 2 * r : x + 2 * r;
                double ye = py + (edge - px) * (y - py) / (xs - px);
                addEdge(f.c, px, py, edge, ye);
                addEdge(f.c, -edge, ye, x, y);
                if (!f.c->onWalkLine)
                    f.c->boundary.push_back(ye);
            }
        }
        px = x;
        py = y;
    }
}

// The globe: near-side points go through the projection the lines use; an edge that passes the
// limb is cut where it does, the cut pushed onto the limb, and the part behind is dropped.
struct GlobeCollect {
    Crossings *c;
    const MapFrame *frame;
    double center_lat, center_lon;
    double sin_c, cos_c;
};

// The position's place in the view's frame: x east and y north on the picture, z toward the
// viewer (>= 0 on the near side), with exact trigonometry.
static void viewFrame(const GlobeCollect &g, double lat, double lon, double v[3]) {
    double d = lon - g.center_lon, cl = cos(lat), sl = sin(lat), cd = cos(d);
    v[0] = cl * sin(d);
    v[1] = g.cos_c * sl - g.sin_c * cl * cd;
    v[2] = g.sin_c * sl + g.cos_c * cl * cd;
}

// Where the edge from a to b passes the limb, on the limb, in pixels.
static void limbPoint(const GlobeCollect &g, const LatLon &a, const LatLon &b, double *x,
                      double *y) {
    double va[3], vb[3];
    viewFrame(g, a.lat, a.lon, va);
    viewFrame(g, b.lat, b.lon, vb);
    double t = va[2] == vb[2] ? 0 : va[2] / (va[2] - vb[2]);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double px = va[0] + t * (vb[0] - va[0]), py = va[1] + t * (vb[1] - va[1]);
    double len = sqrt(px * px + py * py);
    if (len == 0) {
        *x = g.frame->radius_x;
        *y = 0;
        return;
    }
    *x = px / len * g.frame->radius_x;
    *y = py / len * g.frame->radius_y;
}

static void globePolyline(void *ctx, int n) {
    const GlobeCollect &g = *(const GlobeCollect *)ctx;
    double px = 0, py = 0;
    int pnear = 0;
    for (int k = 0; k < n; ++k) {
        double x, y;
        int isNear = frameOffset(*g.frame, segment[k].lat, segment[k].lon, &x, &y) == 0;
        if (k > 0 && (isNear || pnear)) {
            if (isNear && pnear) {
                addEdge(g.c, px, py, x, y);
            } else {
                double lx, ly;
                limbPoint(g, segment[k - 1], segment[k], &lx, &ly);
                if (pnear)
                    addEdge(g.c, px, py, lx, ly);
                else
                    addEdge(g.c, lx, ly, x, y);
                if (lx < 0 && !g.c->onWalkLine)
                    g.c->boundary.push_back(ly);
            }
        }
        px = x;
        py = y;
        pnear = isNear;
    }
}

// The lake shores of layer 1 of t, thinned and passed on as eachPolyline does with a layer. Only
// the records marked as lake shore are read: the rivers between them, and the other layers' points
// in a file that interleaves them, cost one test of one byte each.
static void eachLakeShore(const Tile *t, int resolution, PolylineFn fn, void *ctx) {
    if (!t->p[1])
        return;
    int n = 0;
    for (const MapPoint *q = t->p[1], *stop = t->end[1]; q < stop; ++q) {
        while (!pointOnLakeShore(q))
            if (++q == stop)
                return;
        if (pointLayer(q) != 1)
            continue;
        int level = pointLevel(q);
        if (level <= resolution && n < segmentMax)
            segment[n++] = LatLon{pointLat(q), pointLon(q)};
        if (level == 0) {
            fn(ctx, n);
            n = 0;
        }
    }
}

static void collectTile(Crossings *c, int ilat, int ilon, int resolution, int lakes,
                        const MapFrame &m) {
    const Tile *t = &tile[ilat][ilon];
    if (m.projection == 0) {
        FlatCollect f{c, m.center_lat, m.center_lon, m.radius_x / PI, m.radius_y / PI};
        eachPolyline(t, 0, resolution, segment, segmentMax, flatPolyline, &f);
        if (lakes)
            eachLakeShore(t, resolution, flatPolyline, &f);
    } else {
        GlobeCollect g{c, &m, m.center_lat, m.center_lon, sin(m.center_lat), cos(m.center_lat)};
        eachPolyline(t, 0, resolution, segment, segmentMax, globePolyline, &g);
        if (lakes)
            eachLakeShore(t, resolution, globePolyline, &g);
    }
}

// 1 when the whole tile lies on the far side, with a margin: the farthest point of a latitude and
// longitude box from its middle is a corner, so the box lies within that distance of the middle.
static int tileOnFarSide(int ilat, int ilon, double center_lat, double center_lon) {
    double lat0 = (20.0 * ilat - 90) * RAD_PER_DEG, lon0 = (20.0 * ilon - 180) * RAD_PER_DEG;
    double mlat = lat0 + 10 * RAD_PER_DEG, mlon = lon0 + 10 * RAD_PER_DEG;
    auto dist = [](double la1, double lo1, double la2, double lo2) {
        double c = sin(la1) * sin(la2) + cos(la1) * cos(la2) * cos(lo1 - lo2);
        return acos(c > 1 ? 1 : c < -1 ? -1 : c);
    };
    double reach = 0;
    for (int k = 0; k < 4; ++k) {
        double d =
            dist(mlat, mlon, lat0 + (k & 1) * 20 * RAD_PER_DEG, lon0 + (k >> 1) * 20 * RAD_PER_DEG);
        reach = d > reach ? d : reach;
    }
    return dist(mlat, mlon, center_lat, center_lon) - reach > HALF_PI + 0.01;
}

// Whether the whole picture lies on the map, zoomed in; then bounds holds the part of the sphere
// it shows: latitudes from bounds[0] to bounds[1] and longitudes from the centre's plus bounds[2]
// to plus bounds[3], all of them (bounds[2] below -pi) when it shows a pole. On the globe the
// extremes lie on the picture's edge, unless it holds a pole, so its edge is sampled.
static bool pictureBounds(const Crossings &c, const MapFrame &f, double bounds[4]) {
    const double center_lat = f.center_lat, center_lon = f.center_lon;
    double first = -c.center_x, last = c.width - 1 - c.center_x;
    double top = c.center_y, bottom = c.center_y - (c.height - 1);
    if (f.projection == 0) {
        double sx = PI / f.radius_x, sy = PI / f.radius_y;
        if (first <= -f.radius_x || last >= f.radius_x || top * sy + center_lat >= HALF_PI ||
            bottom * sy + center_lat <= -HALF_PI)
            return false;
        bounds[0] = bottom * sy + center_lat;
        bounds[1] = top * sy + center_lat;
        bounds[2] = first * sx;
        bounds[3] = last * sx;
        return true;
    }
    // Taken round in units of the y radius; dividing by 1 leaves zelworld's offsets as they are.
    double aspect = f.radius_x / f.radius_y;
    double r2 = (f.radius_y - 1) * (f.radius_y - 1);
    for (double x : {first, last})
        for (double y : {top, bottom})
            if ((x / aspect) * (x / aspect) + y * y >= r2)
                return false;
    bounds[0] = bounds[2] = 10;
    bounds[1] = bounds[3] = -10;
    auto take = [&](double x, double y) {
        double lat, lon;
        if (frameInverse(f, x, y, &lat, &lon) != 0)
            return;
        double d = remainder(lon - center_lon, TWO_PI);
        bounds[0] = lat < bounds[0] ? lat : bounds[0];
        bounds[1] = lat > bounds[1] ? lat : bounds[1];
        bounds[2] = d < bounds[2] ? d : bounds[2];
        bounds[3] = d > bounds[3] ? d : bounds[3];
    };
    const double step = 8;
    for (double x = first; x < last + step; x += step) {
        take(x < last ? x : last, top);
        take(x < last ? x : last, bottom);
    }
    for (double y = bottom; y < top + step; y += step) {
        take(first, y < top ? y : top);
        take(last, y < top ? y : top);
    }
    for (double pole : {HALF_PI, -HALF_PI}) {
        double x, y;
        if (frameOffset(f, pole, 0, &x, &y) == 0 && x >= first && x <= last && y >= bottom &&
            y <= top) {
            bounds[pole > 0 ? 1 : 0] = pole;
            bounds[2] = -10;
            bounds[3] = 10;
        }
    }
    return true;
}

// Whether tile [ilat][ilon] comes within TILE_MARGIN of the bounds of pictureBounds.
static bool tileNear(int ilat, int ilon, double center_lon, const double bounds[4]) {
    double lat0 = (20.0 * ilat - 90) * RAD_PER_DEG, lon0 = (20.0 * ilon - 180) * RAD_PER_DEG;
    if (lat0 > bounds[1] + TILE_MARGIN || lat0 + 20 * RAD_PER_DEG < bounds[0] - TILE_MARGIN)
        return false;
    if (bounds[2] < -PI)
        return true;
    double west = remainder(lon0 - center_lon, TWO_PI);
    for (double shift : {-TWO_PI, 0.0, TWO_PI})
        if (west + shift <= bounds[3] + TILE_MARGIN &&
            west + shift + 20 * RAD_PER_DEG >= bounds[2] - TILE_MARGIN)
            return true;
    return false;
}

// The class at the top of the walk line, from one point of it inside the picture: the middle of
// the longest stretch without a crossing, as far from a coastline as the line comes, so that the
// count along its meridian, which follows the coastlines in latitude and longitude rather than
// on the picture, finds the class the rows see there.
static int walkLineTopClass(Crossings *c, const MapFrame &f, int resolution, int lakes) {
    std::vector<double> &b = c->boundary;
    std::sort(b.begin(), b.end(), [](double u, double v) { return u > v; });
    double top = c->center_y, bottom = c->center_y - (c->height - 1);
    double best = -1, anchor = top, prev = top;
    for (double e : b) {
        if (e > top)
            continue;
        if (e < bottom)
            break;
        if (prev - e > best) {
            best = prev - e;
            anchor = (prev + e) / 2;
        }
        prev = e;
    }
    if (prev - bottom > best)
        anchor = (prev + bottom) / 2;
    double lat, lon;
    int rc = frameInverse(f, c->walkX, anchor, &lat, &lon);
    int cls = rc == 0 ? fillClassAt(lat, lon, resolution, lakes) : FILL_SEA;
    size_t above = 0;
    while (above < b.size() && b[above] > anchor)
        above++;
    return above & 1 ? cls ^ FILL_SEA ^ FILL_LAND : cls;
}

// Each row from its west end on the boundary: the class there is the top's, changed by every
// boundary crossing above the row; along the row every crossing left of a pixel changes it again.
// Pixels off the map are space.
static void paintRows(gdImagePtr im, Crossings *c, const MapFrame &f, int topClass) {
    std::sort(c->boundary.begin(), c->boundary.end(), [](double a, double b) { return a > b; });
    size_t above = 0;
    for (int j = 0; j < c->height; ++j) {
        unsigned char *px = im->pixels[j];
        double y = c->center_y - j;
        while (above < c->boundary.size() && c->boundary[above] > y)
            above++;
        // The map's extent on this row, as offsets from the centre.
        double xmin, xmax;
        if (f.projection == 0) {
            double lat = y * PI / f.radius_y + f.center_lat;
            xmin = lat >= -HALF_PI && lat <= HALF_PI ? -f.radius_x : 1;
            xmax = xmin < 0 ? f.radius_x : 0;
        } else {
            // The limb's half width on this row, scaled to x pixels (by 1 on zelworld's map).
            double h = f.radius_y * f.radius_y - y * y, aspect = f.radius_x / f.radius_y;
            xmin = h >= 0 ? -sqrt(h) * aspect : 1;
            xmax = h >= 0 ? sqrt(h) * aspect : 0;
        }
        // Pixel i lies at offset i - center_x: the map covers pixels from..to.
        double from = ceil(xmin + c->center_x), to = floor(xmax + c->center_x);
        int i0 = from < 0 ? 0 : from > c->width ? c->width : (int)from;
        int i1 = to >= c->width ? c->width : to < -1 ? 0 : (int)to + 1;
        if (i1 <= i0) {
            memset(px, FILL_SPACE, (size_t)c->width);
            continue;
        }
        memset(px, FILL_SPACE, (size_t)i0);
        memset(px + i1, FILL_SPACE, (size_t)(c->width - i1));
        int cls = topClass ^ ((above + c->leftParity[j]) & 1 ? FILL_SEA ^ FILL_LAND : 0);
        std::vector<float> &xs = c->row[j];
        std::sort(xs.begin(), xs.end());
        // A crossing at x changes the pixels right of it: from i = floor(x + center_x) + 1, summed
        // in float as the crossings are kept, which places a crossing on a pixel's very centre on
        // zelworld's map.
        float center_x = (float)c->center_x;
        int i = i0;
        for (float x : xs) {
            double f = floor(x + center_x) + 1;
            int next = f < i0 ? i0 : f > i1 ? i1 : (int)f;
            if (next > i) {
                memset(px + i, cls, (size_t)(next - i));
                i = next;
            }
            cls ^= FILL_SEA ^ FILL_LAND;
        }
        if (i1 > i)
            memset(px + i, cls, (size_t)(i1 - i));
    }
}
