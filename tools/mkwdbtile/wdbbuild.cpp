// From GSHHG lines to the bytes of a WDBTILE file: layer and level rules per kind of line, tile
// cutting, joining of pieces within a tile, detail levels and the file layout. No state; the
// output depends only on the input and its order.
#include "wdbbuild.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>

// Tile size and the world's south-west corner, in arc minutes.
static const int TILE_MIN = 1200;
static const int SOUTH = -5400, WEST = -10800;

// Smallest size in pixels at which an island or lake is drawn.
static const double FEATURE_PX = 3.0;

// Level from which each river class is drawn (GSHHG river levels 0..10): double-lined rivers,
// the permanent rivers from major to minor, the intermittent ones, the canals.
static const int RIVER_LEVEL[11] = {3, 2, 3, 4, 5, 5, 6, 7, 4, 5, 6};

// Level from which national, internal and marine borders are drawn (GSHHG border levels 1..3).
static const int BORDER_LEVEL[4] = {0, 1, 3, 3};

static bool onTileEdge(const MinPoint &p, int ilat, int ilon);
static void putBE16(std::string *out, int v);
static void putBE32(std::string *out, long v);

SourceOptions defaultSourceOptions(void) {
    SourceOptions o;
    for (bool &l : o.layers)
        l = true;
    o.intermittent = o.canals = o.marine = false;
    return o;
}

void gshhgSources(const LevelScale &scale, const GshhgFile &file, const SourceOptions &opt,
                  std::vector<SourceLine> *out) {
    for (const GshhgPiece &piece : file.pieces) {
        SourceLine line;
        if (file.kind == GSHHG_SHORE) {
            // Level 1 is the ocean coast and, flagged, the Antarctic ice front; level 6, the
            // grounding line, would draw Antarctica twice.
            if (piece.level < 1 || piece.level > 4)
                continue;
            line.layer = piece.level == 1 ? 0 : 1;
            line.lakeShore = line.layer == 1;
            double km = 2.0 * std::sqrt(file.area[piece.polygon] / M_PI);
            line.minLevel = std::max(sizeLevel(scale, km, FEATURE_PX), piece.level == 1 ? 1 : 2);
            line.group = piece.polygon;
        } else if (file.kind == GSHHG_BORDER) {
            if (piece.level < 1 || piece.level > 3 || (piece.level == 3 && !opt.marine))
                continue;
            line.layer = piece.level == 1 ? 2 : 3;
            line.minLevel = BORDER_LEVEL[piece.level];
            line.group = -100 - piece.level;
        } else {
            if (piece.level < 0 || piece.level > 10 ||
                (piece.level >= 5 && piece.level <= 7 && !opt.intermittent) ||
                (piece.level >= 8 && !opt.canals))
                continue;
            line.layer = 1;
            line.minLevel = RIVER_LEVEL[piece.level];
            line.group = -200 - piece.level;
        }
        if (!opt.layers[line.layer])
            continue;
        line.pts = piece.pts;
        out->push_back(std::move(line));
    }
}

std::vector<MinPoint> dropRepeats(const std::vector<MinPoint> &pts) {
    std::vector<MinPoint> r;
    r.reserve(pts.size());
    for (const MinPoint &p : pts)
        if (r.empty() || !(r.back() == p))
            r.push_back(p);
    return r;
}

void segmentTile(const MinPoint &a, const MinPoint &b, int *ilat, int *ilon) {
    double lat = (a.lat + b.lat) / 2.0, lon = (a.lon + b.lon) / 2.0;
    *ilat = std::clamp((int)std::floor((lat - SOUTH) / TILE_MIN), 0, WDB_NLAT - 1);
    *ilon = std::clamp((int)std::floor((lon - WEST) / TILE_MIN), 0, WDB_NLON - 1);
}

std::vector<TilePiece> cutAtTiles(const std::vector<MinPoint> &pts) {
    if (pts.size() < 2)
        return {};
    // Most lines (all of GSHHG's, whose bins nest in the tiles) lie in one tile: no cutting.
    int ilat0, ilon0;
    segmentTile(pts[0], pts[1], &ilat0, &ilon0);
    int s0 = SOUTH + ilat0 * TILE_MIN, w0 = WEST + ilon0 * TILE_MIN;
    if (std::all_of(pts.begin(), pts.end(), [&](const MinPoint &p) {
            return p.lat >= s0 && p.lat <= s0 + TILE_MIN && p.lon >= w0 && p.lon <= w0 + TILE_MIN;
        }))
        return {{ilat0, ilon0, pts}};

    // Every crossing of a tile edge becomes a point of the line, so each segment lies in one tile.
    std::vector<MinPoint> q = {pts[0]};
    std::vector<std::pair<double, MinPoint>> cross;
    for (size_t s = 0; s + 1 < pts.size(); s++) {
        const MinPoint &a = pts[s], &b = pts[s + 1];
        cross.clear();
        int dlat = b.lat - a.lat, dlon = b.lon - a.lon;
        // The edges strictly between the two ends, first the parallels, then the meridians.
        for (int e = SOUTH + TILE_MIN; e < -SOUTH; e += TILE_MIN) {
            if ((a.lat < e && e < b.lat) || (b.lat < e && e < a.lat)) {
                double t = (double)(e - a.lat) / dlat;
                cross.push_back({t, {e, (int)std::lround(a.lon + t * dlon)}});
            }
        }
        for (int e = WEST + TILE_MIN; e < -WEST; e += TILE_MIN) {
            if ((a.lon < e && e < b.lon) || (b.lon < e && e < a.lon)) {
                double t = (double)(e - a.lon) / dlon;
                cross.push_back({t, {(int)std::lround(a.lat + t * dlat), e}});
            }
        }
        std::sort(cross.begin(), cross.end(),
                  [](const auto &x, const auto &y) { return x.first < y.first; });
        for (const auto &c : cross)
            if (!(q.back() == c.second))
                q.push_back(c.second);
        if (!(q.back() == b))
            q.push_back(b);
    }

    std::vector<TilePiece> pieces;
    for (size_t s = 0; s + 1 < q.size(); s++) {
        int ilat, ilon;
        segmentTile(q[s], q[s + 1], &ilat, &ilon);
        if (pieces.empty() || pieces.back().ilat != ilat || pieces.back().ilon != ilon)
            pieces.push_back({ilat, ilon, {q[s]}});
        pieces.back().pts.push_back(q[s + 1]);
    }
    // A crossing point rounded to whole minutes may stand a fraction of a minute outside the
    // tile when the line passes close to a corner; it is moved onto the tile's edge.
    for (TilePiece &p : pieces) {
        int s = SOUTH + p.ilat * TILE_MIN, w = WEST + p.ilon * TILE_MIN;
        for (MinPoint &m : p.pts) {
            m.lat = std::clamp(m.lat, s, s + TILE_MIN);
            m.lon = std::clamp(m.lon, w, w + TILE_MIN);
        }
        p.pts = dropRepeats(p.pts);
    }
    std::erase_if(pieces, [](const TilePiece &p) { return p.pts.size() < 2; });
    return pieces;
}

std::vector<std::vector<MinPoint>> joinPieces(const std::vector<std::vector<MinPoint>> &pieces,
                                              int ilat, int ilon) {
    // Piece ends by position: (piece, 0) is a first point, (piece, 1) a last point.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> ends;
    for (int i = 0; i < (int)pieces.size(); i++) {
        ends[{pieces[i].front().lat, pieces[i].front().lon}].push_back({i, 0});
        ends[{pieces[i].back().lat, pieces[i].back().lon}].push_back({i, 1});
    }
    // The end of another piece that joins the end (piece, end) at point p, or (-1, 0).
    auto partner = [&](const MinPoint &p, int piece) -> std::pair<int, int> {
        const auto &at = ends.at({p.lat, p.lon});
        if (at.size() != 2 || at[0].first == at[1].first || onTileEdge(p, ilat, ilon))
            return {-1, 0};
        return at[0].first == piece ? at[1] : at[0];
    };

    std::vector<bool> used(pieces.size(), false);
    std::vector<std::vector<MinPoint>> out;
    for (int i = 0; i < (int)pieces.size(); i++) {
        if (used[i])
            continue;
        used[i] = true;
        std::vector<MinPoint> line = pieces[i];
        // Forward from the last point, then backward from the first (built reversed).
        for (int dir = 0; dir < 2; dir++) {
            int piece = i;
            if (dir == 1)
                std::reverse(line.begin(), line.end());
            for (;;) {
                auto [q, e] = partner(line.back(), piece);
                if (q < 0 || used[q])
                    break;
                used[q] = true;
                const std::vector<MinPoint> &next = pieces[q];
                if (e == 0)
                    line.insert(line.end(), next.begin() + 1, next.end());
                else
                    line.insert(line.end(), next.rbegin() + 1, next.rend());
                piece = q;
            }
        }
        std::reverse(line.begin(), line.end());
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<WdbLine> buildLines(const LevelScale &scale, const std::vector<SourceLine> &src) {
    struct Bucket {
        int minLevel;
        bool lakeShore;
        std::vector<std::vector<MinPoint>> pieces;
    };
    // (tile number, layer, group) -> the pieces of that group in the tile, in source order.
    std::map<std::tuple<int, int, long>, Bucket> buckets;
    for (const SourceLine &s : src) {
        std::vector<MinPoint> pts = dropRepeats(s.pts);
        if (pts.size() < 2)
            continue;
        for (TilePiece &p : cutAtTiles(pts)) {
            Bucket &b = buckets[{p.ilat * WDB_NLON + p.ilon, s.layer, s.group}];
            b.minLevel = s.minLevel;
            b.lakeShore = s.lakeShore;
            b.pieces.push_back(std::move(p.pts));
        }
    }
    std::vector<WdbLine> lines;
    for (const auto &[key, b] : buckets) {
        int t = std::get<0>(key);
        for (std::vector<MinPoint> &pts : joinPieces(b.pieces, t / WDB_NLON, t % WDB_NLON)) {
            WdbLine l;
            l.layer = std::get<1>(key);
            l.ilat = t / WDB_NLON;
            l.ilon = t % WDB_NLON;
            l.level = assignLevels(scale, pts, b.minLevel);
            l.lakeShore = b.lakeShore;
            l.pts = std::move(pts);
            lines.push_back(std::move(l));
        }
    }
    return lines;
}

bool wdbtileBytes(const std::vector<WdbLine> &lines, std::string *out) {
    std::vector<const WdbLine *> byTile[WDB_NLAT * WDB_NLON];
    for (const WdbLine &l : lines)
        byTile[l.ilat * WDB_NLON + l.ilon].push_back(&l);
    std::string index, data;
    size_t records = 0;
    for (const WdbLine &l : lines)
        records += l.pts.size();
    data.reserve(6 * (records + WDB_NLAT * WDB_NLON));
    long offset = WDB_NLAT * WDB_NLON * 4;
    for (int t = 0; t < WDB_NLAT * WDB_NLON; t++) {
        if (byTile[t].empty()) {
            putBE32(&index, 0);
            continue;
        }
        putBE32(&index, offset + (long)data.size());
        for (const WdbLine *l : byTile[t]) {
            for (size_t i = 0; i < l->pts.size(); i++) {
                putBE16(&data,
                        l->level[i] | (l->layer + 1) << 4 | (l->lakeShore ? WDB_LAKE_SHORE : 0));
                putBE16(&data, l->pts[i].lat);
                putBE16(&data, l->pts[i].lon);
            }
        }
        data.append(6, '\0');
        if (offset + (long)data.size() > 0x7fffffffL)
            return false;
    }
    *out = index + data;
    return true;
}

WdbSummary summarize(const std::vector<WdbLine> &lines) {
    WdbSummary s;
    std::memset(&s, 0, sizeof s);
    for (const WdbLine &l : lines) {
        s.lines[l.layer]++;
        s.points[l.layer] += (long)l.pts.size();
        for (int v : l.level)
            s.levels[l.layer][v]++;
    }
    return s;
}

int writeFileAtomic(const std::string &path, const std::string &bytes, std::string *err) {
    std::string tmp = path + ".tmp" + std::to_string((long)getpid());
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *err = tmp + ": " + std::strerror(errno);
        return -1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
        saved = errno;
        ok = false;
    } else if (!ok && saved == 0) {
        saved = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        *err = path + ": " + std::strerror(saved);
        return -1;
    }
    return 0;
}

static bool onTileEdge(const MinPoint &p, int ilat, int ilon) {
    int s = SOUTH + ilat * TILE_MIN, w = WEST + ilon * TILE_MIN;
    return p.lat == s || p.lat == s + TILE_MIN || p.lon == w || p.lon == w + TILE_MIN;
}

static void putBE16(std::string *out, int v) {
    out->push_back((char)((v >> 8) & 0xff));
    out->push_back((char)(v & 0xff));
}

static void putBE32(std::string *out, long v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back((char)((v >> shift) & 0xff));
}
