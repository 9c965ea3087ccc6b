// GeoJSON geometry to the catalogue's shapes and back. A GeoJSON polygon is a plain polygon in the
// longitude/latitude plane; its edges are straight there. Cutting and joining are done in that
// plane, where they are exact; only then is each ring densified into great-circle pieces (reading)
// or each great-circle edge into straight pieces (writing). The only state is the work space that
// writing keeps from one footprint to the next (one a thread).
#include "catGeoJson.h"

#include "QV.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

using nlohmann::json;

static const double gjPi = 3.141592653589793;
static const double gjDeg = gjPi / 180;
// A latitude this close to a pole (degrees) is the pole: there every longitude is one point.
static const double gjPoleEps = 1e-9;
// The widest strip of longitudes (degrees) a polygon read as a selection is kept in as one piece:
// well inside half a turn, so that the region a piece bounds is the smaller one.
static const double gjStripWidth = 90;
// The longest straight piece (degrees of longitude or of latitude) read as one great-circle edge,
// so that no piece joins points near antipodes, where the great circle is not settled.
static const double gjLongestPiece = 90;
// Levels of splitting of one edge at most; far more than any edge within the tolerances needs.
enum { GJ_MAX_DEPTH = 24 };
// Coordinates are written in units of 1e-7 degrees (about a centimetre).
static const double gjWriteScale = 1e7;

// A position in the plane: degrees, longitudes not wrapped.
struct Pos {
    double lon, lat;
};
// A ring in the plane, open (its closing position not repeated).
typedef std::vector<Pos> Ring;
// A polygon in the plane: its outer ring (counter-clockwise) and its holes (clockwise).
struct Poly {
    Ring outer;
    std::vector<Ring> holes;
};

static int isPole(double lat) {
    return fabs(lat) >= 90 - gjPoleEps;
}

static double wrapLon(double lon) {
    while (lon > 180)
        lon -= 360;
    while (lon < -180)
        lon += 360;
    return lon;
}

// x reduced into [-180, 180).
static double wrapSigned(double x) {
    return catWrapPos(x + 180) - 180;
}

static Sqt_Point unitAt(double lon, double lat) {
    double sl, cl, sp, cp;
    sincos(lon * gjDeg, &sl, &cl);
    sincos(lat * gjDeg, &sp, &cp);
    return {cp * cl, cp * sl, sp};
}

static inline double dot(const Sqt_Point &a, const Sqt_Point &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static inline Sqt_Point cross(const Sqt_Point &a, const Sqt_Point &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static inline int samePoint(const Sqt_Point &a, const Sqt_Point &b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < 1e-24;
}

/* ---------------------------------------------------------------------------------------------
 * Reading positions, rings and polygons, each fault named by where it lies.
 */

static std::string at(const std::string &where, size_t k) {
    return where + "[" + std::to_string(k) + "]";
}

static int readPosition(const json &p, const std::string &where, Pos *out) {
    if (!p.is_array() || p.size() < 2 || p.size() > 3)
        return QV_Err(0, "%s: a position is [lon, lat] or [lon, lat, height]", where.c_str());
    for (size_t k = 0; k < p.size(); ++k)
        if (!p[k].is_number())
            return QV_Err(0, "%s: a position holds numbers only", at(where, k).c_str());
    // A height is allowed by the format and means nothing for an area on the ground.
    double lon = p[0].get<double>(), lat = p[1].get<double>();
    if (!(lon >= -180 && lon <= 180))
        return QV_Err(0, "%s: longitude %g lies outside -180..180", where.c_str(), lon);
    if (!(lat >= -90 && lat <= 90))
        return QV_Err(0, "%s: latitude %g lies outside -90..90", where.c_str(), lat);
    *out = {lon, lat};
    return 0;
}

static int readPositions(const json &a, const std::string &where, std::vector<Pos> *out) {
    if (!a.is_array())
        return QV_Err(0, "%s: not an array of positions", where.c_str());
    if (a.size() > CAT_GEOJSON_MAX_VERTICES)
        return QV_Err(0, "%s: more than %d positions", where.c_str(),
                      (int)CAT_GEOJSON_MAX_VERTICES);
    out->resize(a.size());
    for (size_t k = 0; k < a.size(); ++k)
        if (readPosition(a[k], at(where, k), &(*out)[k]) < 0)
            return -1;
    return 0;
}

// Twice the signed area in the plane (square degrees), positive counter-clockwise.
static double planeArea(const Ring &r) {
    double a = 0;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
        const Pos &p = r[i], &q = r[(i + 1) % n];
        a += (p.lon - q.lon) * (p.lat + q.lat);
    }
    return a;
}

// The ring without positions that repeat the one before (nor a last one repeating the first).
static void dropRepeats(Ring *r) {
    Ring out;
    for (const Pos &p : *r)
        if (out.empty() || p.lon != out.back().lon || p.lat != out.back().lat)
            out.push_back(p);
    while (out.size() > 1 && out.back().lon == out.front().lon && out.back().lat == out.front().lat)
        out.pop_back();
    *r = std::move(out);
}

// A linear ring read as raw: at least four positions, the last repeating the first; *out gets it
// open, without repeated positions, turned counter-clockwise (ccw) or clockwise.
static int readRing(const std::vector<Pos> &raw, const std::string &where, int ccw, Ring *out) {
    if (raw.size() < 4)
        return QV_Err(0, "%s: a ring needs at least four positions", where.c_str());
    if (raw.front().lon != raw.back().lon || raw.front().lat != raw.back().lat)
        return QV_Err(0, "%s: the ring is not closed (its last position must repeat the first)",
                      where.c_str());
    *out = raw;
    dropRepeats(out);
    double area = out->size() < 3 ? 0 : planeArea(*out);
    if (area == 0)
        return QV_Err(0, "%s: the ring bounds no area", where.c_str());
    if ((area > 0) != (ccw != 0))
        std::reverse(out->begin(), out->end());
    return 0;
}

// 1 when the segments p-q and r-t cross at a point inside both.
static int segmentsCross(const Pos &p, const Pos &q, const Pos &r, const Pos &t) {
    auto side = [](const Pos &a, const Pos &b, const Pos &c) {
        double d = (b.lon - a.lon) * (c.lat - a.lat) - (b.lat - a.lat) * (c.lon - a.lon);
        return (d > 0) - (d < 0);
    };
    return side(p, q, r) * side(p, q, t) < 0 && side(r, t, p) * side(r, t, q) < 0;
}

// Where two edges of the count rings at rings (closed: the last position repeats the first) cross
// in the plane: 1 with the ring and position each edge starts from in found (the first in ring
// order first), else 0. The edges are swept in order of their western ends, so only edges whose
// longitudes overlap are compared.
static int findCrossing(const std::vector<Pos> *rings, size_t count, size_t found[4]) {
    struct Edge {
        double west, east;
        size_t ring, at;
    };
    // Kept from one call to the next (one a thread), so that checking a page of footprints
    // allocates only as the largest needs.
    static thread_local std::vector<Edge> edges;
    edges.clear();
    for (size_t r = 0; r < count; ++r)
        for (size_t i = 0; i + 1 < rings[r].size(); ++i) {
            const Pos &a = rings[r][i], &b = rings[r][i + 1];
            edges.push_back({std::min(a.lon, b.lon), std::max(a.lon, b.lon), r, i});
        }
    std::sort(edges.begin(), edges.end(),
              [](const Edge &a, const Edge &b) { return a.west < b.west; });
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size() && edges[j].west <= edges[i].east; ++j) {
            const Edge &e = edges[i], &f = edges[j];
            const std::vector<Pos> &re = rings[e.ring], &rf = rings[f.ring];
            // Edges that follow each other meet at their shared end, however it rounds.
            size_t last = re.size() - 2;
            if (e.ring == f.ring && (e.at + 1 == f.at || f.at + 1 == e.at ||
                                     (e.at == 0 && f.at == last) || (f.at == 0 && e.at == last)))
                continue;
            if (segmentsCross(re[e.at], re[e.at + 1], rf[f.at], rf[f.at + 1])) {
                const Edge &first = e.ring < f.ring || (e.ring == f.ring && e.at < f.at) ? e : f;
                const Edge &second = &first == &e ? f : e;
                found[0] = first.ring, found[1] = first.at;
                found[2] = second.ring, found[3] = second.at;
                return 1;
            }
        }
    return 0;
}

// 0 when no two edges of the rings (closed, as read) cross in the plane, else -1 with the two
// named.
static int checkCrossings(const std::vector<std::vector<Pos>> &rings, const std::string &where) {
    size_t found[4];
    if (!findCrossing(rings.data(), rings.size(), found))
        return 0;
    return QV_Err(0, "%s: the edge from it crosses the edge from %s",
                  at(at(where, found[0]), found[1]).c_str(),
                  at(at(where, found[2]), found[3]).c_str());
}

// A Polygon's coordinates: the outer ring, then its holes, no two edges crossing.
static int readPolygon(const json &c, const std::string &where, Poly *out) {
    if (!c.is_array() || c.empty())
        return QV_Err(0, "%s: a polygon needs at least its outer ring", where.c_str());
    std::vector<std::vector<Pos>> raw(c.size());
    size_t positions = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        if (readPositions(c[k], at(where, k), &raw[k]) < 0)
            return -1;
        positions += raw[k].size();
        if (positions > CAT_GEOJSON_MAX_VERTICES)
            return QV_Err(0, "%s: more than %d positions", where.c_str(),
                          (int)CAT_GEOJSON_MAX_VERTICES);
        if (readRing(raw[k], at(where, k), k == 0, k ? &out->holes.emplace_back() : &out->outer) <
            0)
            return -1;
    }
    return checkCrossings(raw, where);
}

// The geometry's type and coordinates; 0, or -1 with the reason.
static int typeAndCoordinates(const json &g, const std::string &prefix, std::string *type,
                              const json **coordinates) {
    if (!g.is_object())
        return QV_Err(0, "%sgeometry: not an object", prefix.c_str());
    auto t = g.find("type");
    if (t == g.end() || !t->is_string())
        return QV_Err(0, "%stype: missing or not a text", prefix.c_str());
    *type = t->get<std::string>();
    *coordinates = nullptr;
    if (*type == "GeometryCollection")
        return 0;
    auto c = g.find("coordinates");
    if (c == g.end() || !c->is_array())
        return QV_Err(0, "%scoordinates: missing or not an array", prefix.c_str());
    *coordinates = &*c;
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Cutting and joining in the plane.
 */

// 1 when p lies inside ring r (the even-odd rule).
static int insideRing(const Ring &r, const Pos &p) {
    int in = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const Pos &a = r[i], &b = r[j];
        if ((a.lat > p.lat) != (b.lat > p.lat) &&
            p.lon < a.lon + (p.lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat))
            in ^= 1;
    }
    return in;
}

// Rings made by cutting, sorted into polygons: counter-clockwise ones are outer rings, each
// clockwise one a hole of the outer ring that holds it. Rings too thin to bound anything (the
// traces of a boundary along the cut) are dropped.
static void groupRings(std::vector<Ring> &rings, double cut, std::vector<Poly> *out) {
    size_t first = out->size();
    std::vector<Ring> holes;
    for (Ring &r : rings) {
        dropRepeats(&r);
        double a = r.size() < 3 ? 0 : planeArea(r);
        if (fabs(a) < 1e-12)
            continue;
        if (a > 0)
            out->push_back({std::move(r), {}});
        else
            holes.push_back(std::move(r));
    }
    for (Ring &h : holes) {
        // A position of the hole off the cut decides which outer ring holds it.
        Pos p = h[0];
        for (const Pos &q : h)
            if (q.lon != cut) {
                p = q;
                break;
            }
        for (size_t k = first; k < out->size(); ++k)
            if (insideRing((*out)[k].outer, p)) {
                (*out)[k].holes.push_back(std::move(h));
                break;
            }
    }
}

// One position of the rings being cut: a vertex, or where an edge crosses the cut.
struct CutNode {
    Pos p;
    int dir = 0;        // 0 a vertex; +1 an edge crossing eastwards; -1 westwards
    double slope = 0;   // a crossing's edge: d lat / d lon
    size_t next = 0;    // the node after it along its ring
    size_t partner = 0; // a crossing: the one across the stretch of the cut inside the polygon
    int used = 0;
};

// The polygon cut by the meridian lon = c into the polygons west and east of it. A position on
// the meridian counts as west of it: the cut is taken a hair east of c, where every crossing is
// a plain one, and ties between crossings at one point are ordered as they lie there, by their
// edges' slopes. Sorted northwards the crossings pair up into the stretches of the meridian
// inside the polygon, an eastward one at the foot of each (outer rings counter-clockwise, holes
// clockwise). Each piece follows a ring on its side and, where the ring leaves that side, the
// meridian to the other end of the stretch.
static void cutPolygon(const Poly &poly, double c, std::vector<Poly> *west,
                       std::vector<Poly> *east) {
    std::vector<CutNode> nodes;
    std::vector<const Ring *> rings = {&poly.outer};
    for (const Ring &h : poly.holes)
        rings.push_back(&h);
    std::vector<Ring> whole[2]; // rings that do not cross: west, east
    for (const Ring *r : rings) {
        size_t start = nodes.size(), n = r->size();
        for (size_t i = 0; i < n; ++i) {
            const Pos &a = (*r)[i], &b = (*r)[(i + 1) % n];
            CutNode v;
            v.p = a;
            nodes.push_back(v);
            if ((a.lon > c) != (b.lon > c)) {
                CutNode x;
                double lat = a.lon == c   ? a.lat
                             : b.lon == c ? b.lat
                                          : a.lat + (c - a.lon) / (b.lon - a.lon) * (b.lat - a.lat);
                x.p = {c, lat};
                x.dir = b.lon > c ? 1 : -1;
                x.slope = (b.lat - a.lat) / (b.lon - a.lon);
                nodes.push_back(x);
            }
        }
        for (size_t k = start; k < nodes.size(); ++k)
            nodes[k].next = k + 1 == nodes.size() ? start : k + 1;
        // A ring that does not cross lies on one side, every position of it.
        if (nodes.size() - start == n)
            whole[(*r)[0].lon > c].push_back(*r);
    }
    std::vector<size_t> crossings;
    for (size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k].dir)
            crossings.push_back(k);
    std::sort(crossings.begin(), crossings.end(), [&nodes](size_t u, size_t v) {
        const CutNode &a = nodes[u], &b = nodes[v];
        return a.p.lat != b.p.lat ? a.p.lat < b.p.lat : a.slope < b.slope;
    });
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        nodes[crossings[k]].partner = crossings[k + 1];
        nodes[crossings[k + 1]].partner = crossings[k];
    }
    for (int side = 0; side < 2; ++side) {
        // West pieces begin where a ring comes in from the east (-1), east ones where it leaves
        // the west (+1).
        int entering = side ? 1 : -1;
        std::vector<Ring> made = whole[side];
        for (size_t s : crossings) {
            if (nodes[s].dir != entering || nodes[s].used)
                continue;
            Ring piece;
            size_t k = s;
            for (size_t guard = 0; guard <= 2 * nodes.size(); ++guard) {
                CutNode &node = nodes[k];
                piece.push_back(node.p);
                if (node.dir == entering) {
                    if (node.used)
                        break;
                    node.used = 1;
                } else if (node.dir) {
                    k = node.partner;
                    continue;
                }
                k = node.next;
            }
            made.push_back(std::move(piece));
        }
        groupRings(made, c, side ? east : west);
    }
}

// The polygon cut by each meridian of cuts (ascending) into the pieces between them.
static void cutStrips(const Poly &poly, const std::vector<double> &cuts, std::vector<Poly> *out) {
    std::vector<Poly> rest = {poly};
    for (double c : cuts) {
        std::vector<Poly> east;
        for (const Poly &p : rest)
            cutPolygon(p, c, out, &east);
        rest = std::move(east);
    }
    for (Poly &p : rest)
        out->push_back(std::move(p));
}

// Parts of a footprint that meet along 180 degrees, as one ring. -180 and 180 are one meridian,
// and every position at a pole is the pole: edges along a pole's parallel are left out, edges
// along 180 are split at every vertex there, and edges met the other way round by another (where
// two parts run along 180 in opposite directions) cancel. What is left must be one closed path,
// which is laid out with its longitudes made continuous across 180. When that path goes once
// round a pole it ends a turn east or west of where it began, and it is closed along the pole's
// parallel, the pole on its left. 0, or -1 with the reason.
static int joinParts(const std::vector<Ring> &parts, Ring *out) {
    typedef std::pair<double, double> Key;
    auto key = [](const Pos &p) {
        return isPole(p.lat) ? Key(0, p.lat) : Key(p.lon == -180 ? 180.0 : p.lon, p.lat);
    };
    auto onMeridian = [](const Pos &p) { return fabs(p.lon) == 180 && !isPole(p.lat); };
    std::vector<double> breaks;
    for (const Ring &r : parts)
        for (const Pos &p : r)
            if (onMeridian(p))
                breaks.push_back(p.lat);
    std::sort(breaks.begin(), breaks.end());
    std::vector<std::pair<Pos, Pos>> edges;
    for (const Ring &r : parts)
        for (size_t i = 0, n = r.size(); i < n; ++i) {
            const Pos &a = r[i], &b = r[(i + 1) % n];
            if (isPole(a.lat) && a.lat == b.lat)
                continue;
            if (fabs(a.lon) != 180 || a.lon != b.lon) {
                edges.push_back({a, b});
                continue;
            }
            auto lo = std::upper_bound(breaks.begin(), breaks.end(), std::min(a.lat, b.lat));
            auto hi = std::lower_bound(breaks.begin(), breaks.end(), std::max(a.lat, b.lat));
            std::vector<double> stops(lo, hi);
            if (a.lat > b.lat)
                std::reverse(stops.begin(), stops.end());
            stops.insert(stops.begin(), a.lat);
            stops.push_back(b.lat);
            for (size_t k = 0; k + 1 < stops.size(); ++k)
                edges.push_back({{a.lon, stops[k]}, {a.lon, stops[k + 1]}});
        }
    std::map<std::pair<Key, Key>, size_t> open; // (from, to) -> edge not cancelled yet
    std::vector<int> cancelled(edges.size(), 0);
    for (size_t k = 0; k < edges.size(); ++k) {
        auto other = open.find({key(edges[k].second), key(edges[k].first)});
        if (other != open.end()) {
            cancelled[k] = cancelled[other->second] = 1;
            open.erase(other);
        } else
            open.insert({{key(edges[k].first), key(edges[k].second)}, k});
    }
    std::map<Key, size_t> from;
    size_t live = 0, start = edges.size();
    for (size_t k = 0; k < edges.size(); ++k) {
        if (cancelled[k])
            continue;
        ++live;
        if (!from.insert({key(edges[k].first), k}).second)
            return QV_Err(0, "coordinates: the parts touch at a point, so they do not join into "
                             "one ring");
        if (start == edges.size() && !isPole(edges[k].first.lat))
            start = k;
    }
    if (start == edges.size())
        return QV_Err(0, "coordinates: the parts do not join into one ring along 180");
    out->clear();
    size_t k = start, steps = 0;
    double shift = 0;
    Pos end;
    do {
        const Pos &a = edges[k].first;
        // Across 180 the path goes on a turn east or west of the part's own longitudes; at a pole
        // it goes on along the pole's parallel to the next part's meridian.
        if (steps && !isPole(a.lat) && a.lon + shift != end.lon)
            shift += end.lon - (a.lon + shift) > 0 ? 360 : -360;
        out->push_back({a.lon + shift, a.lat});
        end = {edges[k].second.lon + shift, edges[k].second.lat};
        auto next = from.find(key(edges[k].second));
        if (next == from.end())
            return QV_Err(0, "coordinates: the parts do not join into one ring along 180");
        k = next->second;
        ++steps;
    } while (k != start && steps <= live);
    if (steps != live)
        return QV_Err(0, "coordinates: the parts do not join into one ring along 180");
    double drift = end.lon - out->front().lon;
    if (drift != 0) {
        double pole = drift > 0 ? 90 : -90;
        out->push_back(end);
        out->push_back({end.lon, pole});
        out->push_back({out->front().lon, pole});
    }
    dropRepeats(out);
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Straight pieces and great-circle pieces.
 */

// The farthest (as the sine of the angle) that the straight piece from a to b strays from the
// great circle of unit normal nm, looked at a quarter, half and three quarters along. A position
// at a pole keeps its own longitude: the straight piece sweeps the longitudes between.
static double straightDeparture(const Pos &a, const Pos &b, const Sqt_Point &nm) {
    double worst = 0;
    for (double t : {0.25, 0.5, 0.75}) {
        Sqt_Point p = unitAt(a.lon + t * (b.lon - a.lon), a.lat + t * (b.lat - a.lat));
        worst = std::max(worst, fabs(dot(p, nm)));
    }
    return worst;
}

// The bound that straightDeparture's three looks are held to for a tolerance (degrees): they can
// miss a piece's farthest point by a tenth of its departure, so they are held to 85% of it.
static double departureBound(double tolerance) {
    return sin(0.85 * tolerance * gjDeg);
}

// Appends a and the positions that split the straight piece a -> b (b left out) into pieces
// whose great-circle arcs stay within the sine sinTol of it. Meridians and the equator are great
// circles already; a piece along a pole is the pole.
static void densifyStraight(const Pos &a, const Pos &b, double sinTol, int depth,
                            std::vector<Pos> *out) {
    // A ring of more vertices than any is allowed stops being split, to be refused for its size.
    if (out->size() > CAT_GEOJSON_MAX_VERTICES)
        depth = GJ_MAX_DEPTH;
    int split = fabs(b.lon - a.lon) > gjLongestPiece || fabs(b.lat - a.lat) > gjLongestPiece;
    if (!split && depth < GJ_MAX_DEPTH && a.lon != b.lon && !(a.lat == 0 && b.lat == 0) &&
        !(isPole(a.lat) && a.lat == b.lat)) {
        Sqt_Point nm = cross(unitAt(a.lon, a.lat), unitAt(b.lon, b.lat));
        double len = sqrt(dot(nm, nm));
        split =
            len > 1e-15 && straightDeparture(a, b, {nm.x / len, nm.y / len, nm.z / len}) > sinTol;
    }
    if (split && depth < GJ_MAX_DEPTH) {
        Pos m = {(a.lon + b.lon) / 2, (a.lat + b.lat) / 2};
        densifyStraight(a, m, sinTol, depth + 1, out);
        densifyStraight(m, b, sinTol, depth + 1, out);
        return;
    }
    out->push_back(a);
}

// The area (steradians) of a ring in the plane read with straight edges, positive
// counter-clockwise: the integral of -sin(lat) along its boundary, exact for straight pieces.
static double lonLatArea(const Ring &r) {
    double area = 0;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
        const Pos &a = r[i], &b = r[(i + 1) % n];
        double dl = (b.lon - a.lon) * gjDeg, p1 = a.lat * gjDeg, p2 = b.lat * gjDeg;
        area -= fabs(p2 - p1) < 1e-12 ? dl * sin(p1) : dl * (cos(p1) - cos(p2)) / (p2 - p1);
    }
    return area;
}

// The tolerance (degrees) a ring of the plane is read to: the read tolerance, or for a ring
// thinner than twice that, its area over its length (about half its width). Its two sides stray
// the same way (a great-circle piece bulges polewards of a straight one), so they stay apart.
static double readTolerance(const Ring &r) {
    double length = 0;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
        const Pos &a = r[i], &b = r[(i + 1) % n];
        double dx = (b.lon - a.lon) * cos((a.lat + b.lat) / 2 * gjDeg), dy = b.lat - a.lat;
        length += sqrt(dx * dx + dy * dy) * gjDeg;
    }
    return std::min(CAT_GEOJSON_READ_TOLERANCE, fabs(lonLatArea(r)) / length / gjDeg);
}

// A ring in the plane as the vertices (longitudes wrapped) of the ring of great-circle pieces
// that follows it within the read tolerance: a stretch along a pole is the pole, repeated
// vertices go, and so does a spike out and back along the same way (a part's edge up to a pole
// along 180 and back down the other side of it). The length of the ring (radians) into *length.
static void sphereRing(const Ring &r, double tolerance, std::vector<double> *lon,
                       std::vector<double> *lat, double *length) {
    std::vector<Pos> dense;
    double sinTol = departureBound(tolerance);
    for (size_t i = 0, n = r.size(); i < n; ++i)
        densifyStraight(r[i], r[(i + 1) % n], sinTol, 0, &dense);
    std::vector<Sqt_Point> v;
    lon->clear();
    lat->clear();
    for (const Pos &p : dense) {
        Sqt_Point u = unitAt(p.lon, p.lat);
        if (isPole(p.lat))
            u = {0, 0, p.lat > 0 ? 1.0 : -1.0};
        if (!v.empty() && samePoint(u, v.back()))
            continue;
        if (v.size() >= 2 && samePoint(u, v[v.size() - 2])) {
            v.pop_back(), lon->pop_back(), lat->pop_back();
            continue;
        }
        v.push_back(u);
        lon->push_back(wrapLon(p.lon));
        lat->push_back(p.lat);
    }
    // The same at the closing edge, where the ring's end meets its start.
    for (int changed = 1; changed && v.size() >= 3;) {
        changed = 0;
        size_t n = v.size();
        if (samePoint(v[n - 1], v[0]) || samePoint(v[n - 2], v[0])) {
            v.pop_back(), lon->pop_back(), lat->pop_back();
            changed = 1;
        } else if (samePoint(v[n - 1], v[1])) {
            v.erase(v.begin()), lon->erase(lon->begin()), lat->erase(lat->begin());
            changed = 1;
        }
    }
    *length = 0;
    for (size_t i = 0, n = v.size(); i < n; ++i)
        *length += acos(std::clamp(dot(v[i], v[(i + 1) % n]), -1.0, 1.0));
}

// The ring of the plane prepared as a great-circle ring into *shape, its length (radians) into
// *length. Where two of its straight edges come nearer than twice the tolerance the pieces may
// cross, so the ring is read again within an eighth of it, a few times. 0, or -1 with the reason
// its first reading was refused, named by where.
static int prepareRing(const Ring &r, const std::string &where, CatShape *shape, double *length) {
    std::vector<double> lon, lat;
    std::string why;
    double tolerance = readTolerance(r);
    for (int attempt = 0; attempt < 4; ++attempt, tolerance /= 8) {
        sphereRing(r, tolerance, &lon, &lat, length);
        if (lon.size() > CAT_MAX_VERTICES) {
            if (attempt)
                break;
            return QV_Err(0, "%s: the ring needs more than %d great-circle vertices", where.c_str(),
                          (int)CAT_MAX_VERTICES);
        }
        if (catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), shape) == 0)
            return 0;
        if (!attempt)
            why = QV_Errstr;
    }
    return QV_Err(0, "%s: %s once its edges are great-circle pieces", where.c_str(), why.c_str());
}

/* ---------------------------------------------------------------------------------------------
 * Selections.
 */

// The meridians that cut a polygon into strips no wider than gjStripWidth, each moved off the
// polygon's vertices so that no crossing lies on one.
static std::vector<double> stripCuts(const Poly &p) {
    double lo = 180, hi = -180;
    for (const Pos &q : p.outer)
        lo = std::min(lo, q.lon), hi = std::max(hi, q.lon);
    std::vector<double> cuts;
    if (hi - lo <= gjStripWidth)
        return cuts;
    int k = (int)ceil((hi - lo) / gjStripWidth);
    double width = (hi - lo) / k;
    for (int i = 1; i < k; ++i) {
        double c = lo + i * width;
        for (int tries = 0; tries < 8; ++tries) {
            auto onCut = [c](const Pos &q) { return fabs(q.lon - c) < 1e-7; };
            int hit = std::any_of(p.outer.begin(), p.outer.end(), onCut);
            for (const Ring &h : p.holes)
                hit |= std::any_of(h.begin(), h.end(), onCut);
            if (!hit)
                break;
            c += width * 0.0137;
        }
        cuts.push_back(c);
    }
    return cuts;
}

static int addPolygon(const Poly &poly, const std::string &where, std::vector<CatPolygon> *out,
                      size_t *vertices) {
    std::vector<Poly> pieces;
    cutStrips(poly, stripCuts(poly), &pieces);
    for (const Poly &piece : pieces) {
        CatPolygon cp;
        double length;
        if (prepareRing(piece.outer, where, &cp.outer, &length) < 0)
            return -1;
        *vertices += cp.outer.lon.size();
        for (const Ring &h : piece.holes) {
            cp.holes.emplace_back();
            if (prepareRing(h, where, &cp.holes.back(), &length) < 0)
                return -1;
            *vertices += cp.holes.back().lon.size();
        }
        out->push_back(std::move(cp));
    }
    return 0;
}

static int addPath(const json &c, const std::string &where, std::vector<CatPath> *out,
                   size_t *vertices) {
    std::vector<Pos> pos;
    if (readPositions(c, where, &pos) < 0)
        return -1;
    if (pos.size() < 2)
        return QV_Err(0, "%s: a line needs at least two positions", where.c_str());
    std::vector<Pos> dense;
    double sinTol = departureBound(CAT_GEOJSON_READ_TOLERANCE);
    for (size_t i = 0; i + 1 < pos.size(); ++i)
        densifyStraight(pos[i], pos[i + 1], sinTol, 0, &dense);
    dense.push_back(pos.back());
    CatPath path;
    Sqt_Point last = {0, 0, 0};
    for (const Pos &p : dense) {
        Sqt_Point u =
            isPole(p.lat) ? Sqt_Point{0, 0, p.lat > 0 ? 1.0 : -1.0} : unitAt(p.lon, p.lat);
        if (!path.lon.empty() && samePoint(u, last))
            continue;
        last = u;
        path.lon.push_back(wrapLon(p.lon));
        path.lat.push_back(p.lat);
    }
    if (path.lon.size() < 2)
        return QV_Err(0, "%s: a line needs two distinct positions", where.c_str());
    *vertices += path.lon.size();
    out->push_back(std::move(path));
    return 0;
}

static int addPoint(const json &c, const std::string &where, std::vector<CatShape> *out) {
    Pos p;
    CatShape s;
    if (readPosition(c, where, &p) < 0 || catPointFromRequest(p.lon, p.lat, &s) < 0)
        return -1;
    out->push_back(std::move(s));
    return 0;
}

static int addSelection(const json &g, const std::string &prefix, int depth, CatQuery *q,
                        size_t *vertices) {
    std::string type;
    const json *c;
    if (typeAndCoordinates(g, prefix, &type, &c) < 0)
        return -1;
    std::string where = prefix + "coordinates";
    if (type == "Point")
        return addPoint(*c, where, &q->shapes);
    if (type == "MultiPoint") {
        for (size_t k = 0; k < c->size(); ++k)
            if (addPoint((*c)[k], at(where, k), &q->shapes) < 0)
                return -1;
        return 0;
    }
    if (type == "LineString")
        return addPath(*c, where, &q->paths, vertices);
    if (type == "MultiLineString") {
        for (size_t k = 0; k < c->size(); ++k)
            if (addPath((*c)[k], at(where, k), &q->paths, vertices) < 0)
                return -1;
        return 0;
    }
    if (type == "Polygon" || type == "MultiPolygon") {
        size_t n = type == "Polygon" ? 1 : c->size();
        for (size_t k = 0; k < n; ++k) {
            std::string place = type == "Polygon" ? where : at(where, k);
            Poly poly;
            if (readPolygon(type == "Polygon" ? *c : (*c)[k], place, &poly) < 0 ||
                addPolygon(poly, place, &q->polygons, vertices) < 0)
                return -1;
        }
        return 0;
    }
    if (type == "GeometryCollection") {
        auto members = g.find("geometries");
        if (members == g.end() || !members->is_array())
            return QV_Err(0, "%sgeometries: missing or not an array", prefix.c_str());
        // Collections within collections are allowed by the format but not encouraged; a few
        // levels are plenty, and the limit keeps hostile nesting from exhausting the stack.
        if (depth >= 4)
            return QV_Err(0, "%sgeometries: collections nested too deep", prefix.c_str());
        for (size_t k = 0; k < members->size(); ++k)
            if (addSelection((*members)[k], at(prefix + "geometries", k) + ".", depth + 1, q,
                             vertices) < 0)
                return -1;
        return 0;
    }
    return QV_Err(0, "%stype: \"%s\" is not a GeoJSON geometry type", prefix.c_str(), type.c_str());
}

int catGeoJsonSelection(const json &geometry, CatQuery *query) {
    CatQuery added;
    size_t vertices = 0;
    if (addSelection(geometry, "", 0, &added, &vertices) < 0)
        return -1;
    if (vertices > CAT_GEOJSON_MAX_VERTICES)
        return QV_Err(0, "geometry: needs more than %d great-circle vertices",
                      (int)CAT_GEOJSON_MAX_VERTICES);
    for (CatShape &s : added.shapes)
        query->shapes.push_back(std::move(s));
    for (CatPolygon &p : added.polygons)
        query->polygons.push_back(std::move(p));
    for (CatPath &p : added.paths)
        query->paths.push_back(std::move(p));
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Footprints.
 */

// 1 when the ring is a rectangle of meridians and parallels (positions along its sides allowed),
// its bounds into *box.
static int rectangleOf(const Ring &r, CatBox *box) {
    Ring corners;
    for (size_t i = 0, n = r.size(); i < n; ++i) {
        const Pos &p = r[(i + n - 1) % n], &v = r[i], &q = r[(i + 1) % n];
        if (!(p.lon == v.lon && v.lon == q.lon) && !(p.lat == v.lat && v.lat == q.lat))
            corners.push_back(v);
    }
    if (corners.size() != 4)
        return 0;
    double w = 1e300, e = -1e300, s = 1e300, n = -1e300;
    for (size_t i = 0; i < 4; ++i) {
        const Pos &a = corners[i], &b = corners[(i + 1) % 4];
        if (a.lon != b.lon && a.lat != b.lat)
            return 0;
        w = std::min(w, a.lon), e = std::max(e, a.lon), s = std::min(s, a.lat),
        n = std::max(n, a.lat);
    }
    if (!(e - w <= 360 && fabs(planeArea(corners)) == 2 * (e - w) * (n - s)))
        return 0;
    double west = w;
    while (west >= 180)
        west -= 360;
    while (west < -180)
        west += 360;
    *box = {west, e - w, s, n};
    return 1;
}

int catGeoJsonFootprint(const json &geometry, CatShape *footprint) {
    std::string type;
    const json *c;
    if (typeAndCoordinates(geometry, "", &type, &c) < 0)
        return -1;
    std::vector<Ring> parts;
    if (type == "Polygon" || type == "MultiPolygon") {
        size_t n = type == "Polygon" ? 1 : c->size();
        if (n == 0)
            return QV_Err(0, "coordinates: a MultiPolygon footprint needs at least one polygon");
        for (size_t k = 0; k < n; ++k) {
            std::string where = type == "Polygon" ? "coordinates" : at("coordinates", k);
            Poly poly;
            if (readPolygon(type == "Polygon" ? *c : (*c)[k], where, &poly) < 0)
                return -1;
            if (!poly.holes.empty())
                return QV_Err(0, "%s: a footprint is one ring and cannot have holes",
                              at(where, 1).c_str());
            parts.push_back(std::move(poly.outer));
        }
    } else if (type == "Point") {
        // A granule measured at one place (a station, a sounding) is found where it was
        // measured: the box of that one point.
        Pos p;
        CatBox box;
        if (readPosition(*c, "coordinates", &p) < 0 ||
            catBoxFromCorners(p.lon, p.lat, p.lon, p.lat, &box) < 0)
            return -1;
        catShapeFromBox(box, footprint);
        return 0;
    } else if (type == "MultiPoint" || type == "LineString" || type == "MultiLineString" ||
               type == "GeometryCollection")
        return QV_Err(0,
                      "type: a %s is not a footprint, which is a Polygon (or a MultiPolygon "
                      "split at 180)",
                      type.c_str());
    else
        return QV_Err(0, "type: \"%s\" is not a GeoJSON geometry type", type.c_str());
    Ring ring;
    if (parts.size() == 1)
        ring = std::move(parts[0]);
    else if (joinParts(parts, &ring) < 0)
        return -1;
    CatBox box;
    if (rectangleOf(ring, &box)) {
        catShapeFromBox(box, footprint);
        return 0;
    }
    double planar = fabs(lonLatArea(ring)), length;
    if (planar >= 2 * gjPi)
        return QV_Err(0, "coordinates: the footprint covers half the globe or more, which one "
                         "ring cannot carry");
    if (prepareRing(ring, "coordinates", footprint, &length) < 0)
        return -1;
    // The straight edges and the great-circle pieces bound the same area within the tolerance
    // along the whole boundary; more than that means the sphere read the ring otherwise.
    double slack = 2 * length * CAT_GEOJSON_READ_TOLERANCE * gjDeg + 1e-9;
    if (fabs(footprint->area - planar) > slack)
        return QV_Err(0, "coordinates: the ring does not bound one region on the sphere as it "
                         "does in longitude and latitude");
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Writing.
 */

// A vertex of a ring being written: its degrees, the cosines and sines of its longitude and
// latitude, and its unit vector. A pole has latitude exactly +-90, no cosine of latitude and the
// longitude 0.
struct Corner {
    double lon, lat, cl, sl, cp, sp;
    Sqt_Point u;
};

static Corner poleCorner(double lat) {
    double sp = lat > 0 ? 1 : -1;
    return {0, 90 * sp, 1, 0, 0, sp, {0, 0, sp}};
}

static Corner cornerAt(double lon, double lat) {
    if (isPole(lat))
        return poleCorner(lat);
    Corner c;
    c.lon = lon, c.lat = lat;
    sincos(lon * gjDeg, &c.sl, &c.cl);
    sincos(lat * gjDeg, &c.sp, &c.cp);
    c.u = {c.cp * c.cl, c.cp * c.sl, c.sp};
    return c;
}

// The corner of unit vector u.
static Corner cornerOf(const Sqt_Point &u) {
    double cp = sqrt(u.x * u.x + u.y * u.y);
    if (cp < 1.7e-11) // sin(gjPoleEps degrees)
        return poleCorner(u.z);
    return {atan2(u.y, u.x) / gjDeg, atan2(u.z, cp) / gjDeg, u.x / cp, u.y / cp, cp, u.z, u};
}

// The direction halfway between two given by their cosines and sines, less than half a turn
// apart: their sum, made unit.
static inline void halfway(double c1, double s1, double c2, double s2, double *c, double *s) {
    double x = c1 + c2, y = s1 + s2, r = 1 / sqrt(x * x + y * y);
    *c = x * r, *s = y * r;
}

// straightDeparture for two corners whose longitudes differ by less than half a turn, without
// trigonometry: the points a quarter, half and three quarters along the straight piece are at
// angles halfway between its ends' and halfway again.
static double cornerDeparture(const Corner &a, const Corner &b, const Sqt_Point &nm) {
    double acl = a.cp == 0 ? b.cl : a.cl, asl = a.cp == 0 ? b.sl : a.sl;
    double bcl = b.cp == 0 ? acl : b.cl, bsl = b.cp == 0 ? asl : b.sl;
    double mcl, msl, mcp, msp, worst = 0;
    halfway(acl, asl, bcl, bsl, &mcl, &msl);
    halfway(a.cp, a.sp, b.cp, b.sp, &mcp, &msp);
    auto away = [&nm](double cl, double sl, double cp, double sp) {
        return fabs(cp * cl * nm.x + cp * sl * nm.y + sp * nm.z);
    };
    double cl, sl, cp, sp;
    halfway(acl, asl, mcl, msl, &cl, &sl);
    halfway(a.cp, a.sp, mcp, msp, &cp, &sp);
    worst = std::max(away(mcl, msl, mcp, msp), away(cl, sl, cp, sp));
    halfway(mcl, msl, bcl, bsl, &cl, &sl);
    halfway(mcp, msp, b.cp, b.sp, &cp, &sp);
    return std::max(worst, away(cl, sl, cp, sp));
}

// A bound (as a sine) of how far the straight piece from a to b (neither a pole; step degrees of
// longitude, within a quarter turn) strays from the great circle through them, from the
// piece's curvature on the sphere: along the piece, with a and b its longitude's and latitude's
// rates (radians), the distance f from the great circle's plane is 0 at both ends and
// f'' = -(a^2 cos^2 lat + b^2) f + t, where the sideways part t is at most
// |sin lat| |a| sqrt(a^2 cos^2 lat + 4 b^2); so |f| <= max|t| / (8 - a^2 - b^2). It is never below
// what cornerDeparture finds, and below the tolerance it spares the look.
static inline double departureAbove(const Corner &a, const Corner &b, double step) {
    double da = step * gjDeg, db = (b.lat - a.lat) * gjDeg;
    double sinLat = std::max(fabs(a.sp), fabs(b.sp));
    return sinLat * fabs(da) * sqrt(da * da + 4 * db * db) / (8 - da * da - db * db);
}

// Appends the great-circle points that split the arc a -> b (both left out) until the straight
// piece between each two stays within the sine sinTol of the arc.
static void densifyArc(const Corner &a, const Corner &b, double sinTol, int depth,
                       std::vector<Pos> *out) {
    // A piece's way round is the shorter one; it is settled beyond rounding only for a step well
    // under half a turn, which an arc passing near a pole may not have however short it is.
    double step = a.cp == 0 || b.cp == 0 ? 0 : wrapSigned(b.lon - a.lon);
    if (a.cp != 0 && b.cp != 0 && fabs(step) <= 90 &&
        departureAbove(a, b, step) <= 0.999 * sinTol - 1e-14)
        return; // within the tolerance without a look at it
    Sqt_Point nm = cross(a.u, b.u);
    double len = sqrt(dot(nm, nm));
    if (depth >= GJ_MAX_DEPTH || len < 1e-12)
        return;
    double away =
        fabs(step) <= 90 ? cornerDeparture(a, b, {nm.x / len, nm.y / len, nm.z / len}) : 4 * sinTol;
    if (away <= sinTol)
        return;
    // The departure shrinks about as the square of a piece's length, so the edge is cut into
    // that many equal pieces at once (evenly in its chord, near enough), each looked at again.
    int pieces = std::min(64, std::max(2, (int)ceil(sqrt(away / sinTol))));
    Corner from = a;
    for (int k = 1; k <= pieces; ++k) {
        Corner to = b;
        if (k < pieces) {
            double t = (double)k / pieces;
            Sqt_Point v = {a.u.x + t * (b.u.x - a.u.x), a.u.y + t * (b.u.y - a.u.y),
                           a.u.z + t * (b.u.z - a.u.z)};
            double vlen = sqrt(dot(v, v));
            to = cornerOf({v.x / vlen, v.y / vlen, v.z / vlen});
        }
        densifyArc(from, to, sinTol, depth + 1, out);
        if (k < pieces)
            out->push_back({to.lon, to.lat});
        from = to;
    }
}

// The ring of the plane (counter-clockwise, longitudes not wrapped) as rings within -180..180:
// cut at every meridian of 180 degrees it runs across, each piece moved by whole turns into
// range.
static void piecesInRange(const Ring &r, std::vector<Ring> *out) {
    double lo = 1e300, hi = -1e300;
    for (const Pos &p : r)
        lo = std::min(lo, p.lon), hi = std::max(hi, p.lon);
    double c = -180 + 360 * (floor((lo + 180) / 360) + 1);
    if (c < hi) {
        std::vector<Poly> west, east;
        cutPolygon({r, {}}, c, &west, &east);
        for (const std::vector<Poly> *side : {&west, &east})
            for (const Poly &p : *side)
                piecesInRange(p.outer, out);
        return;
    }
    double shift = 360 * floor(((lo + hi) / 2 + 180) / 360);
    out->push_back(r);
    for (Pos &p : out->back())
        p.lon -= shift;
}

// A ring that winds once round a pole (longitudes not wrapped, running from the first position
// to the last, a turn east or west of it) begun where it meets 180 (or a whole turn from it)
// nearest the pole, moved to run from -180 to 180 (or back) and closed along that meridian and the
// pole's parallel: nearest the pole, the meridian's way there meets the ring nowhere else.
static Ring capRing(const Ring &path, double drift) {
    double pole = drift > 0 ? 90 : -90, bestLat = 0, c = 0;
    size_t m = path.size() - 1, best = m;
    for (size_t i = 0; i < m; ++i) {
        const Pos &p = path[i], &q = path[i + 1];
        double lo = std::min(p.lon, q.lon), hi = std::max(p.lon, q.lon);
        for (double k = ceil((lo - 180) / 360); 180 + 360 * k <= hi; ++k) {
            double x = 180 + 360 * k;
            double lat = p.lon == x   ? p.lat
                         : q.lon == x ? q.lat
                                      : p.lat + (x - p.lon) / (q.lon - p.lon) * (q.lat - p.lat);
            if (best == m || fabs(lat - pole) < fabs(bestLat - pole))
                best = i, bestLat = lat, c = x;
        }
    }
    double shift = (drift > 0 ? -180 : 180) - c;
    Ring ring = {{c + shift, bestLat}};
    for (size_t k = best + 1; k < m; ++k)
        ring.push_back({path[k].lon + shift, path[k].lat});
    for (size_t k = 0; k <= best; ++k)
        ring.push_back({path[k].lon + drift + shift, path[k].lat});
    ring.push_back({c + drift + shift, bestLat});
    ring.push_back({c + drift + shift, pole});
    ring.push_back({c + shift, pole});
    return ring;
}

// Coordinates in units of 1e-7 degrees, rounded.
struct Fixed {
    long long lon, lat;
};

static long long toFixed(double v) {
    // Halves away from zero, as llround, for the few digits coordinates have.
    double x = v * gjWriteScale;
    return (long long)(x >= 0 ? x + 0.5 : x - 0.5);
}

// The two digits of each number below 100, for writing numbers two digits a step.
static const char gjDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// The most bytes a position takes as text: "[", two numbers of a sign, 19 whole digits, a point
// and 7 decimals, ",", "]".
enum { GJ_POSITION_BYTES = 2 * 28 + 3 };

// Writes v (in units of 1e-7) as a decimal from p on: at most 7 decimals, trailing zeros trimmed,
// never -0. Returns the end of the text. The seven decimals are written at once, two digits a
// step without a division, and trimmed after, which costs a fraction of a digit-by-digit loop.
static char *fixedText(long long v, char *p) {
    unsigned long long u = v < 0 ? -(unsigned long long)v : (unsigned long long)v;
    unsigned long long whole = u / 10000000;
    unsigned frac = (unsigned)(u % 10000000);
    if (v < 0)
        *p++ = '-';
    if (whole < 10) {
        *p++ = (char)('0' + whole);
    } else if (whole < 100) {
        memcpy(p, gjDigitPairs + 2 * whole, 2);
        p += 2;
    } else if (whole < 1000) {
        *p++ = (char)('0' + whole / 100);
        memcpy(p, gjDigitPairs + 2 * (whole % 100), 2);
        p += 2;
    } else {
        char digits[24], *d = digits + sizeof digits;
        do
            *--d = (char)('0' + whole % 10), whole /= 10;
        while (whole);
        size_t n = (size_t)(digits + sizeof digits - d);
        memcpy(p, d, n);
        p += n;
    }
    if (frac) {
        // The seven decimals as a binary fraction of 2^48 (rounded up, which every frac below
        // 10^7 was checked to give exactly): its whole part is the first digit, and each step of
        // a hundred brings the next two up.
        const uint64_t below = ((uint64_t)1 << 48) - 1;
        uint64_t t = (uint64_t)frac * 281474977; // 2^48 / 10^6
        p[0] = '.';
        p[1] = (char)('0' + (t >> 48));
        t = (t & below) * 100;
        memcpy(p + 2, gjDigitPairs + 2 * (t >> 48), 2);
        t = (t & below) * 100;
        memcpy(p + 4, gjDigitPairs + 2 * (t >> 48), 2);
        t = (t & below) * 100;
        memcpy(p + 6, gjDigitPairs + 2 * (t >> 48), 2);
        p += 8;
        // frac is not 0, so a digit other than 0 stops this before the point.
        while (p[-1] == '0')
            --p;
    }
    return p;
}

static void appendFixed(long long v, std::string *out) {
    char buf[32];
    out->append(buf, (size_t)(fixedText(v, buf) - buf));
}

// Writes the position as [lon,lat] from p on; the end of the text.
static char *positionText(const Fixed &f, char *p) {
    *p++ = '[';
    p = fixedText(f.lon, p);
    *p++ = ',';
    p = fixedText(f.lat, p);
    *p++ = ']';
    return p;
}

// Appends the position as [lon,lat], after a comma unless it is the first.
static void appendPosition(const Fixed &f, int first, std::string *out) {
    char buf[GJ_POSITION_BYTES + 1], *p = buf;
    if (!first)
        *p++ = ',';
    out->append(buf, (size_t)(positionText(f, p) - buf));
}

typedef std::vector<Fixed> FixedRing;

// The ring rounded to 1e-7 degrees with repeats dropped, open; empty when rounding leaves it
// bounding nothing (a sliver cut off along 180).
static void fixedRing(const Ring &r, FixedRing *out) {
    out->clear();
    for (const Pos &p : r) {
        Fixed f = {toFixed(p.lon), toFixed(p.lat)};
        if (out->empty() || f.lon != out->back().lon || f.lat != out->back().lat)
            out->push_back(f);
    }
    while (out->size() > 1 && out->back().lon == (*out)[0].lon && out->back().lat == (*out)[0].lat)
        out->pop_back();
    double area = 0;
    for (size_t i = 0, n = out->size(); i < n; ++i) {
        const Fixed &a = (*out)[i], &b = (*out)[i + 1 == n ? 0 : i + 1];
        area += (double)(a.lon - b.lon) * (double)(a.lat + b.lat);
    }
    if (out->size() < 3 || area == 0)
        out->clear();
}

// Appends the ring's positions, closed, as a GeoJSON array, written a few dozen at a time into a
// buffer and appended from it: the text never grows by more than it takes.
static void appendRing(const FixedRing &r, std::string *out) {
    enum { CHUNK = 32 };
    char buf[CHUNK * (GJ_POSITION_BYTES + 1) + 2], *p = buf;
    *p++ = '[';
    for (size_t i = 0, n = r.size(); i <= n; ++i) {
        if (p - buf > (CHUNK - 1) * (GJ_POSITION_BYTES + 1)) {
            out->append(buf, (size_t)(p - buf));
            p = buf;
        }
        if (i)
            *p++ = ',';
        p = positionText(r[i == n ? 0 : i], p);
    }
    *p++ = ']';
    out->append(buf, (size_t)(p - buf));
}

// Appends a polygon's rings as GeoJSON coordinates, each closed.
static void appendPolygon(const std::vector<FixedRing> &rings, std::string *out) {
    *out += '[';
    for (size_t k = 0; k < rings.size(); ++k) {
        if (k)
            *out += ',';
        appendRing(rings[k], out);
    }
    *out += ']';
}

// Appends the polygons (outer ring, then holes) as a Polygon, or a MultiPolygon of several;
// rings that rounding leaves bounding nothing are left out.
static void appendGeometry(const std::vector<std::vector<Ring>> &polygons, std::string *out) {
    std::vector<std::vector<FixedRing>> kept;
    FixedRing f;
    for (const std::vector<Ring> &rings : polygons) {
        for (size_t k = 0; k < rings.size(); ++k) {
            fixedRing(rings[k], &f);
            if (f.empty() && k == 0)
                break;
            if (k == 0)
                kept.emplace_back();
            if (!f.empty())
                kept.back().push_back(f);
        }
    }
    // A footprint smaller than the rounding is written as it rounds, a point.
    if (kept.empty()) {
        const Pos &p = polygons[0][0][0];
        kept.push_back({FixedRing(4, Fixed{toFixed(p.lon), toFixed(p.lat)})});
    }
    if (kept.size() == 1) {
        *out += "{\"type\":\"Polygon\",\"coordinates\":";
        appendPolygon(kept[0], out);
    } else {
        *out += "{\"type\":\"MultiPolygon\",\"coordinates\":[";
        for (size_t k = 0; k < kept.size(); ++k) {
            if (k)
                *out += ',';
            appendPolygon(kept[k], out);
        }
        *out += ']';
    }
    *out += '}';
}

static void appendBbox(double w, double s, double e, double n, std::string *out) {
    *out += '[';
    appendFixed(toFixed(w), out);
    *out += ',';
    appendFixed(toFixed(s), out);
    *out += ',';
    appendFixed(toFixed(e), out);
    *out += ',';
    appendFixed(toFixed(n), out);
    *out += ']';
}

static Ring rectangle(double w, double s, double e, double n) {
    return {{w, s}, {e, s}, {e, n}, {w, n}};
}

// The tolerance (degrees) a ring footprint of corners c can be written to with its sides apart:
// the write tolerance, or for a footprint thinner than twice that, its area over its length
// (about half its width). Its
// two sides, each written within the tolerance of its own edges, stray from them the same way (a
// straight piece runs equatorwards of its great circle), so they stay apart. The area is the ring's
// own when it knows it, else the sum of the signed triangles from its first vertex to each edge
// (for a small one the first terms of the arctangent's series are exact to a millionth).
static double writeTolerance(const CatShape &f, const std::vector<Corner> &c) {
    double area = f.area, length = 0;
    size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        const Sqt_Point &a = c[i].u, &b = c[i + 1 == n ? 0 : i + 1].u;
        Sqt_Point d = {b.x - a.x, b.y - a.y, b.z - a.z};
        length += sqrt(dot(d, d));
    }
    if (area < 0) {
        area = 0;
        for (size_t i = 1; i + 1 < n; ++i) {
            const Sqt_Point &a = c[0].u, &b = c[i].u, &d = c[i + 1].u;
            double y = dot(a, cross(b, d)), x = 1 + dot(a, b) + dot(b, d) + dot(d, a);
            double r = y / x;
            area += fabs(r) < 0.05 ? 2 * r * (1 - r * r / 3) : 2 * atan2(y, x);
        }
        area = fabs(area);
        area = std::min(area, 4 * gjPi - area);
    }
    return std::min(CAT_GEOJSON_WRITE_TOLERANCE, area / length / gjDeg);
}

// What writing a ring footprint works in, kept from one footprint to the next so that a page of
// them allocates only as the largest needs (one set a thread, for the life of the thread).
struct WriteScratch {
    std::vector<Corner> corners;
    std::vector<Pos> dense;
    Ring path;
    FixedRing fixed;
};
static thread_local WriteScratch scratch;

// The ring footprint's straight pieces in the plane: its vertices and the points that densify
// its edges, longitudes made continuous (each step the shorter way), ending a turn east or west
// of its start when it winds round a pole, else where it began. A pole, where the longitude means
// nothing, is the stretch of its parallel between the meridians the ring reaches and leaves it
// by, across the inside's angle there.
// The footprint's corners are in scratch.corners; its edges are written to tolerance (degrees).
static void straightPath(const CatShape &f, double tolerance, Ring *path) {
    size_t n = f.lon.size(), first = 0;
    while (first < n && isPole(f.lat[first]))
        ++first;
    const std::vector<Corner> &c = scratch.corners;
    double sinTol = departureBound(tolerance);
    std::vector<Pos> &dense = scratch.dense;
    dense.clear();
    for (size_t k = 0; k < n; ++k) {
        size_t i = (first + k) % n, j = (i + 1) % n;
        // A pole's own longitude is the footprint's, kept for the stretch along it.
        dense.push_back({f.lon[i], c[i].lat});
        densifyArc(c[i], c[j], sinTol, 0, &dense);
    }
    size_t m = dense.size();
    path->clear();
    path->push_back(dense[0]);
    for (size_t k = 1; k <= m; ++k) {
        const Pos &q = dense[k % m];
        double x = path->back().lon;
        if (isPole(q.lat)) {
            double before = dense[k - 1].lon, after = dense[(k + 1) % m].lon;
            double turn = q.lat > 0 ? -catWrapPos(before - after) : catWrapPos(after - before);
            path->push_back({x, q.lat});
            path->push_back({x + turn, q.lat});
            continue;
        }
        path->push_back({x + wrapSigned(q.lon - x), q.lat});
    }
}

void catGeoJsonWrite(const CatShape &f, std::string *geometry, std::string *bbox) {
    std::vector<std::vector<Ring>> polygons;
    if (f.kind == CAT_POINT) {
        long long lon = toFixed(f.lon[0]), lat = toFixed(f.lat[0]);
        *geometry += "{\"type\":\"Point\",\"coordinates\":[";
        appendFixed(lon, geometry);
        *geometry += ',';
        appendFixed(lat, geometry);
        *geometry += "]}";
        appendBbox(f.lon[0], f.lat[0], f.lon[0], f.lat[0], bbox);
        return;
    }
    if (f.kind == CAT_BOX) {
        const CatBox &b = f.box;
        double w = b.w, e = b.w + b.width;
        if (b.width >= 360)
            w = -180, e = 180;
        // A box of no width and no height is the point it was read from; of one of them, the
        // line along its meridian or parallel (in two pieces across 180).
        if (b.width == 0 || b.s == b.n) {
            Fixed west = {toFixed(w), toFixed(b.s)};
            if (b.width == 0 && b.s == b.n) {
                *geometry += "{\"type\":\"Point\",\"coordinates\":";
                appendPosition(west, 1, geometry);
            } else if (e > 180) {
                *geometry += "{\"type\":\"MultiLineString\",\"coordinates\":[[";
                appendPosition(west, 1, geometry);
                appendPosition({toFixed(180), west.lat}, 0, geometry);
                *geometry += "],[";
                appendPosition({toFixed(-180), west.lat}, 1, geometry);
                appendPosition({toFixed(e - 360), west.lat}, 0, geometry);
                *geometry += ']';
            } else {
                *geometry += "{\"type\":\"LineString\",\"coordinates\":[";
                appendPosition(west, 1, geometry);
                appendPosition({toFixed(e), toFixed(b.n)}, 0, geometry);
            }
            *geometry += b.width == 0 && b.s == b.n ? "}" : "]}";
            appendBbox(w, b.s, e > 180 ? e - 360 : e, b.n, bbox);
            return;
        }
        if (e > 180) {
            polygons.push_back({rectangle(w, b.s, 180, b.n)});
            polygons.push_back({rectangle(-180, b.s, e - 360, b.n)});
            e -= 360;
        } else
            polygons.push_back({rectangle(w, b.s, e, b.n)});
        appendGeometry(polygons, geometry);
        appendBbox(w, b.s, e, b.n, bbox);
        return;
    }
    Ring &path = scratch.path;
    std::vector<Corner> &c = scratch.corners;
    c.resize(f.lon.size());
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = cornerAt(f.lon[i], f.lat[i]);
    double tolerance = CAT_GEOJSON_WRITE_TOLERANCE, thin = writeTolerance(f, c);
    straightPath(f, tolerance, &path);
    // Where a footprint's straight pieces, each within the tolerance of its edge, come to cross
    // in the plane, it is written again finer: a thin one within its own width (most thin ones, a
    // track whose sides have their vertices side by side, are cut at the same places on both
    // sides and need not be), and near a pole, where a tenth of a degree of arc spans degrees of
    // longitude, a quarter as far as before, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int nearPole = 0;
        for (const Pos &p : path)
            nearPole |= fabs(p.lat) > 80;
        size_t found[4];
        if (!(thin < tolerance || nearPole) || !findCrossing(&path, 1, found))
            break;
        tolerance = thin < tolerance ? thin : tolerance / 4;
        straightPath(f, tolerance, &path);
    }
    double s = 90, n = -90, lo = 1e300, hi = -1e300;
    for (const Pos &p : path) {
        s = std::min(s, p.lat), n = std::max(n, p.lat);
        lo = std::min(lo, p.lon), hi = std::max(hi, p.lon);
    }
    double drift = path.back().lon - path.front().lon;
    std::vector<Ring> pieces;
    if (fabs(drift) > 180) {
        piecesInRange(capRing(path, drift), &pieces);
        for (Ring &piece : pieces)
            polygons.emplace_back(1, std::move(piece));
        appendGeometry(polygons, geometry);
        appendBbox(-180, drift < 0 ? -90 : s, 180, drift > 0 ? 90 : n, bbox);
        return;
    }
    path.pop_back();
    if (planeArea(path) < 0) {
        // The inside lies outside the ring in the plane, holding both poles: the world with the
        // ring's pieces cut out of it.
        std::reverse(path.begin(), path.end());
        piecesInRange(path, &pieces);
        std::vector<Ring> world = {rectangle(-180, -90, 180, 90)};
        for (Ring &piece : pieces) {
            std::reverse(piece.begin(), piece.end());
            world.push_back(std::move(piece));
        }
        polygons.push_back(std::move(world));
        appendGeometry(polygons, geometry);
        appendBbox(-180, -90, 180, 90, bbox);
        return;
    }
    // Most footprints lie within -180..180 as they are: one ring, written as it rounds.
    FixedRing &whole = scratch.fixed;
    if (lo >= -180 && hi <= 180 && (fixedRing(path, &whole), !whole.empty())) {
        *geometry += "{\"type\":\"Polygon\",\"coordinates\":[";
        appendRing(whole, geometry);
        *geometry += "]}";
    } else {
        piecesInRange(path, &pieces);
        for (Ring &piece : pieces)
            polygons.emplace_back(1, std::move(piece));
        appendGeometry(polygons, geometry);
    }
    if (hi - lo >= 360)
        appendBbox(-180, s, 180, n, bbox);
    else {
        double west = lo - 360 * floor((lo + 180) / 360), east = west + (hi - lo);
        appendBbox(west, s, east > 180 ? east - 360 : east, n, bbox);
    }
}
