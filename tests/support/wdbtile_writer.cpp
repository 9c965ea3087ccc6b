// Builds a WDBTILE image in memory from per-tile record lists and lays it out as the loader
// expects: index first, then the lists in tile order.
#include "wdbtile_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

// Collects records per tile and lays them out as one string of bytes. Both polyline forms make
// records through encode, record adds a raw one, and bytes writes the index and the lists,
// applying what setOffset and omitEnd have stored. Those two maps and the index share the key 18 *
// ilat + ilon, which k / 18 and k % 18 undo. listOffset repeats the size arithmetic of bytes, so
// the two must change together.
int WdbtileWriter::tileLat(double lat) {
    int k = (int)std::floor((lat + 90.0) / 20.0);
    return k < 0 ? 0 : k > 8 ? 8 : k;
}

int WdbtileWriter::tileLon(double lon) {
    // Longitude 25 gives 205 / 20, so band 10; longitude 180 gives 18 and is clamped to 17.
    int k = (int)std::floor((lon + 180.0) / 20.0);
    return k < 0 ? 0 : k > 17 ? 17 : k;
}

void WdbtileWriter::encode(int layer, const WdbPoint &p, uint16_t rec[3]) {
    // Layer 0 at level 5 gives 5 | 1 << 4 = 21. Adding 1 to the layer keeps a coastline's last
    // point, level 0, from having the zero flag of an end record.
    rec[0] = (uint16_t)((p.level & 15) | ((layer + 1) & 15) << 4);
    rec[1] = (uint16_t)(int16_t)std::lround(p.lat * 60.0);
    rec[2] = (uint16_t)(int16_t)std::lround(p.lon * 60.0);
}

void WdbtileWriter::polyline(int ilat, int ilon, int layer, const std::vector<WdbPoint> &pts) {
    for (size_t k = 0; k < pts.size(); ++k) {
        WdbPoint p = pts[k];
        if (k + 1 == pts.size())
            p.level = 0;
        uint16_t rec[3];
        encode(layer, p, rec);
        lists_[ilat][ilon].push_back({rec[0], (int16_t)rec[1], (int16_t)rec[2]});
    }
}

void WdbtileWriter::polyline(int layer, const std::vector<WdbPoint> &pts) {
    if (pts.empty())
        return;
    polyline(tileLat(pts[0].lat), tileLon(pts[0].lon), layer, pts);
}

void WdbtileWriter::record(int ilat, int ilon, uint16_t flag, int16_t lat, int16_t lon) {
    lists_[ilat][ilon].push_back({flag, lat, lon});
}

void WdbtileWriter::setOffset(int ilat, int ilon, int32_t off) {
    offsetOverride_[18 * ilat + ilon] = off;
}

void WdbtileWriter::omitEnd(int ilat, int ilon) {
    noEnd_[18 * ilat + ilon] = true;
}

static void put16(std::string &out, uint16_t v) {
    out.push_back((char)(v >> 8));
    out.push_back((char)(v & 0xff));
}

static void put32(std::string &out, size_t at, int32_t v) {
    // Shifting the unsigned form writes a negative override as its two's complement bytes, high
    // byte first.
    uint32_t u = (uint32_t)v;
    for (int k = 0; k < 4; ++k)
        out[at + k] = (char)(u >> (24 - 8 * k));
}

int32_t WdbtileWriter::listOffset(int ilat, int ilon) const {
    int32_t off = 648;
    for (int k = 0; k < 18 * ilat + ilon; ++k) {
        const auto &l = lists_[k / 18][k % 18];
        // Each earlier list takes 6 bytes a record plus 6 for its end record: three points before
        // this tile move it from 648 to 672.
        if (!l.empty())
            off += (int32_t)(6 * (l.size() + (noEnd_.count(k) ? 0 : 1)));
    }
    return lists_[ilat][ilon].empty() ? 0 : off;
}

std::string WdbtileWriter::bytes() const {
    std::string out(648, '\0');
    for (int k = 0; k < 162; ++k) {
        const auto &l = lists_[k / 18][k % 18];
        // The size is read before the list is appended, so it is the list's own start.
        int32_t off = l.empty() ? 0 : (int32_t)out.size();
        auto o = offsetOverride_.find(k);
        put32(out, 4 * k, o != offsetOverride_.end() ? o->second : off);
        if (l.empty())
            continue;
        for (const Rec &r : l) {
            put16(out, r.flag);
            put16(out, (uint16_t)r.lat);
            put16(out, (uint16_t)r.lon);
        }
        if (!noEnd_.count(k))
            out.append(6, '\0');
    }
    return out;
}

bool WdbtileWriter::write(const std::string &path) const {
    std::ofstream f(path, std::ios::binary);
    std::string b = bytes();
    f.write(b.data(), (std::streamsize)b.size());
    return (bool)f;
}

WdbtileWriter WdbtileWriter::synthetic(long points, unsigned seed) {
    WdbtileWriter w;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The division drops the remainder: 100000 points give 617 a tile, 99954 in all, and fewer
    // than 162 give none.
    long perTile = points / 162;
    for (int ilat = 0; ilat < 9; ++ilat)
        for (int ilon = 0; ilon < 18; ++ilon) {
            double south = -90 + 20 * ilat, west = -180 + 20 * ilon;
            long left = perTile;
            while (left > 0) {
                long n = 10 + (long)(unit(rng) * 390);
                if (n > left)
                    n = left;
                double u = unit(rng);
                // The layers get about 70, 15, 10 and 5 percent of the lines.
                int layer = u < 0.7 ? 0 : u < 0.85 ? 1 : u < 0.95 ? 2 : 3;
                double lat = south + 20 * unit(rng), lon = west + 20 * unit(rng);
                std::vector<WdbPoint> line;
                line.reserve((size_t)n);
                for (long k = 0; k < n; ++k) {
                    lat += (unit(rng) - 0.5) * 0.3;
                    lon += (unit(rng) - 0.5) * 0.3;
                    // Stopping at 19.99 keeps a point below the next tile even after rounding:
                    // from south = 10, 29.99 degrees becomes 1799 arc minutes, and the next tile
                    // starts at 1800.
                    lat = std::min(std::max(lat, south), south + 19.99);
                    lon = std::min(std::max(lon, west), west + 19.99);
                    // The square root favours high levels: a draw of 0.25 already gives 1 + 7 = 8,
                    // so about three quarters of the points get level 8 or more.
                    int level = 1 + (int)(15 * std::sqrt(unit(rng)));
                    line.push_back({lat, lon, level > 15 ? 15 : level});
                }
                w.polyline(ilat, ilon, layer, line);
                left -= n;
            }
        }
    return w;
}
