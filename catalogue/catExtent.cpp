// Collection extents: longitudes kept as whole degrees met, so that the union of footprints on
// either side of 180 degrees stays as small as they are, whatever order they come in. Nothing is
// kept between calls.
#include "catExtent.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

void catExtentAdd(std::vector<CatExtent> *extents, int cid, long long start, long long end,
                  const CatBox &bounds) {
    if ((int)extents->size() <= cid)
        extents->resize((size_t)cid + 1);
    CatExtent &e = (*extents)[(size_t)cid];
    e.start = e.count ? std::min(e.start, start) : start;
    e.end = e.count ? std::max(e.end, end) : end;
    ++e.count;
    e.s = std::min(e.s, bounds.s);
    e.n = std::max(e.n, bounds.n);
    // The degrees from the one holding the west edge to the one holding the east edge, rounded
    // outwards.
    int first = (int)floor(bounds.w + 180), last = (int)ceil(bounds.w + bounds.width + 180) - 1;
    if (bounds.width >= 360 || last - first >= 359)
        e.degrees.set();
    else
        for (int k = first; k <= std::max(first, last); ++k)
            e.degrees.set((size_t)(((k % 360) + 360) % 360));
}

CatBox catExtentBox(const CatExtent &e) {
    if (e.count == 0 || e.degrees.none())
        return {-180, 360, -90, 90};
    if (e.degrees.all())
        return {-180, 360, e.s, e.n};
    // The box leaves out the longest run of degrees not met, going round through 180.
    int bestStart = 0, bestLength = 0;
    for (int k = 0; k < 360; ++k) {
        if (e.degrees[(size_t)k] || e.degrees[(size_t)((k + 359) % 360)] == false)
            continue;
        int length = 0;
        while (length < 360 && !e.degrees[(size_t)((k + length) % 360)])
            ++length;
        if (length > bestLength)
            bestStart = k, bestLength = length;
    }
    int west = (bestStart + bestLength) % 360;
    return {west - 180.0, 360.0 - bestLength, e.s, e.n};
}

std::string catExtentsText(const std::vector<CatExtent> &extents) {
    std::string text;
    for (const CatExtent &e : extents) {
        char buf[128];
        snprintf(buf, sizeof buf, "%s%lld %lld %lld %.17g %.17g ", text.empty() ? "" : " ", e.count,
                 e.start, e.end, e.s, e.n);
        text += buf;
        // The degrees as 90 hexadecimal digits, four degrees each, from -180.
        for (int k = 0; k < 360; k += 4) {
            int v = e.degrees[(size_t)k] | e.degrees[(size_t)k + 1] << 1 |
                    e.degrees[(size_t)k + 2] << 2 | e.degrees[(size_t)k + 3] << 3;
            text += "0123456789abcdef"[v];
        }
    }
    return text;
}

int catExtentsParse(const std::string &text, std::vector<CatExtent> *extents) {
    extents->clear();
    const char *p = text.c_str();
    while (*p) {
        CatExtent e;
        char degrees[91];
        int used = 0;
        if (sscanf(p, " %lld %lld %lld %lf %lf %90[0-9a-f]%n", &e.count, &e.start, &e.end, &e.s,
                   &e.n, degrees, &used) != 6 ||
            strlen(degrees) != 90 || e.count < 0 ||
            (e.count > 0 && (e.start > e.end || !(e.s <= e.n) || e.s < -90 || e.n > 90))) {
            extents->clear();
            return -1;
        }
        for (int k = 0; k < 360; ++k) {
            char c = degrees[k / 4];
            int v = c <= '9' ? c - '0' : c - 'a' + 10;
            e.degrees[(size_t)k] = (v >> (k % 4)) & 1;
        }
        extents->push_back(e);
        p += used;
        while (*p == ' ')
            ++p;
    }
    return 0;
}
