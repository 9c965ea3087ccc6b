// Filling shoreline rings. A vertex lands where zelflat would put a mark at its position, so on
// the flat base picture the filled coast and the coastline drawn over it meet the marks exactly.
// A ring is filled once for each whole-turn shift that brings part of it into -180..180. No
// state is kept between calls.
#include "landfill.h"

#include <algorithm>
#include <math.h>

static const int TURN = 21600, HALF_TURN = 10800, QUARTER_TURN = 5400; // arc minutes

static void fillRing(gdImagePtr im, const ShoreRing &ring, int shift, int colour,
                     std::vector<gdPoint> *pts);
static gdPoint pixelOf(gdImagePtr im, int lat, int lon);

void fillShores(gdImagePtr im, const std::vector<ShoreRing> &rings, int land, int water) {
    std::vector<int> order(rings.size());
    for (size_t i = 0; i < rings.size(); i++)
        order[i] = (int)i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return rings[a].level < rings[b].level; });
    std::vector<gdPoint> pts;
    for (int i : order) {
        const ShoreRing &r = rings[i];
        if (r.pts.empty())
            continue;
        auto [west, east] =
            std::minmax_element(r.pts.begin(), r.pts.end(),
                                [](const MinPoint &a, const MinPoint &b) { return a.lon < b.lon; });
        int colour = r.level % 2 ? land : water;
        // Shifts by whole turns that move some of the ring into the picture.
        for (int shift = -2 * TURN; shift <= 2 * TURN; shift += TURN)
            if (west->lon + shift <= HALF_TURN && east->lon + shift >= -HALF_TURN)
                fillRing(im, r, shift, colour, &pts);
    }
}

// The ring closed along its pole when it goes round one, as pixels without consecutive repeats
// (a large ring shrinks a lot at map scale), filled with libgd's scanline fill. A ring of less
// than half a pixel is left out: filled, it would turn the whole pixel it touches, a lake full of
// small islands becoming land.
static void fillRing(gdImagePtr im, const ShoreRing &ring, int shift, int colour,
                     std::vector<gdPoint> *pts) {
    std::vector<MinPoint> corners = ring.pts;
    if (ring.turns != 0) {
        long sum = 0;
        for (const MinPoint &p : ring.pts)
            sum += p.lat;
        int pole = sum < 0 ? -QUARTER_TURN : QUARTER_TURN;
        corners.push_back({pole, ring.pts.back().lon});
        corners.push_back({pole, ring.pts.front().lon});
    }
    // Twice the area in square pixels, by the shoelace formula.
    double sx = gdImageSX(im) / (360.0 * 60), sy = gdImageSY(im) / (180.0 * 60), twice = 0;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
        twice += (double)corners[j].lon * corners[i].lat - (double)corners[i].lon * corners[j].lat;
    if (fabs(twice) * sx * sy < 1.0)
        return;
    pts->clear();
    for (const MinPoint &c : corners) {
        gdPoint p = pixelOf(im, c.lat, c.lon + shift);
        if (pts->empty() || pts->back().x != p.x || pts->back().y != p.y)
            pts->push_back(p);
    }
    gdImageFilledPolygon(im, pts->data(), (int)pts->size(), colour);
}

// zelflat's placement of a mark, without its clamping to the picture: shifted copies of a ring
// reach beyond the edges, where libgd clips them.
static gdPoint pixelOf(gdImagePtr im, int lat, int lon) {
    double fx = (lon / 60.0 + 180.0) * (gdImageSX(im) / 360.0);
    double fy = (90.0 - lat / 60.0) * (gdImageSY(im) / 180.0);
    return {(int)floor(fx), (int)floor(fy)};
}
