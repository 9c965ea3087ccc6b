/*
 * Follows the 162 four-byte offsets at the start to the tiles' lists of six-byte records and
 * gathers these into polylines; the first fault ends the parse, leaving the polylines completed
 * before it in *lines.
 */
#include "mkwdbtile_reader.h"

// Big-endian two's complement: only the first byte carries the sign, so FF FE gives -1 * 256 + 254
// = -2.
static long be(const std::string &b, long off, int size) {
    long v = (signed char)b[off];
    for (int i = 1; i < size; i++)
        v = v * 256 + (unsigned char)b[off + i];
    return v;
}

std::string readWdbtile(const std::string &bytes, std::vector<ReadLine> *lines) {
    lines->clear();
    if (bytes.size() < 648)
        return "shorter than the index";
    long size = (long)bytes.size();
    for (int t = 0; t < 162; t++) {
        long off = be(bytes, 4 * t, 4);
        if (off == 0)
            continue;
        if (off < 648 || off >= size)
            return "tile " + std::to_string(t) + " has offset " + std::to_string(off);
        ReadLine cur{t / 18, t % 18, -1, {}};
        for (;; off += 6) {
            if (off + 6 > size)
                return "tile " + std::to_string(t) + " has no end record";
            int flag = (int)(be(bytes, off, 2) & 0xffff);
            // A level-0 point does not end the list, as its layer bits are nonzero: 0x20 is layer
            // 1, level 0.
            if ((flag & 0xff) == 0)
                break;
            int layer = ((flag >> 4) & 15) - 1;
            if (layer < 0 || layer > 3)
                return "layer number " + std::to_string(layer + 1) + " in tile " +
                       std::to_string(t);
            if (!cur.pts.empty() && layer != cur.layer)
                return "a polyline of tile " + std::to_string(t) + " changes layer";
            cur.layer = layer;
            cur.pts.push_back({flag & 15, (int)be(bytes, off + 2, 2), (int)be(bytes, off + 4, 2)});
            if ((flag & 15) == 0) {
                lines->push_back(cur);
                // The tile indices stay, and the empty list lets the next polyline take another
                // layer.
                cur.pts.clear();
            }
        }
        if (!cur.pts.empty())
            return "points after the last level-0 point of tile " + std::to_string(t);
    }
    return "";
}
