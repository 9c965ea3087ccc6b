// Rebuilding shoreline polygons: every piece that enters its bin through a side is indexed by its
// polygon, its bin, that side and its first point; a polygon is then followed from piece to
// piece across the bin edges until it comes back to the piece it started from. End points alone
// would not do, since some pieces start and end at one point. No state is kept between calls.
#include "shorerings.h"

#include <map>
#include <tuple>

// Sides of a bin as the files number them.
enum { SIDE_SOUTH = 0, SIDE_EAST = 1, SIDE_NORTH = 2, SIDE_WEST = 3, SIDE_NONE = 4 };

static const int TURN = 21600, HALF_TURN = 10800; // arc minutes

// What identifies the piece that continues a polygon: polygon, bin, entry side and first point,
// its longitude taken modulo a turn (the two bins beside 180 degrees store it as 180 and -180).
using PieceKey = std::tuple<int, int, int, int, int>;

static PieceKey keyOf(int polygon, int bin, int side, const MinPoint &p);
static int neighbourBin(int bin, int side, int nx, int ny);
static void appendPiece(const std::vector<MinPoint> &piece, std::vector<MinPoint> *ring,
                        int *shift);

std::vector<ShoreRing> rebuildRings(const GshhgFile &shore, long *broken) {
    *broken = 0;
    std::vector<ShoreRing> rings;
    if (shore.kind != GSHHG_SHORE || shore.binMinutes <= 0)
        return rings;
    int nx = TURN / shore.binMinutes, ny = HALF_TURN / shore.binMinutes;
    const std::vector<GshhgPiece> &pieces = shore.pieces;
    auto wanted = [](const GshhgPiece &p) {
        return p.level >= 1 && p.level <= 4 && p.pts.size() >= 2;
    };

    std::map<PieceKey, std::vector<int>> entering;
    for (int i = 0; i < (int)pieces.size(); i++) {
        const GshhgPiece &p = pieces[i];
        if (wanted(p) && p.entrySide != SIDE_NONE)
            entering[keyOf(p.polygon, p.bin, p.entrySide, p.pts.front())].push_back(i);
    }

    std::vector<bool> used(pieces.size(), false);
    for (int start = 0; start < (int)pieces.size(); start++) {
        const GshhgPiece &first = pieces[start];
        if (used[start] || !wanted(first))
            continue;
        ShoreRing ring{first.polygon, first.level, 0, {}};
        int shift = 0;
        bool closed = false;
        if (first.entrySide == SIDE_NONE && first.exitSide == SIDE_NONE) {
            used[start] = true;
            appendPiece(first.pts, &ring.pts, &shift);
            closed = true;
        } else {
            int cur = start;
            for (;;) {
                used[cur] = true;
                const GshhgPiece &p = pieces[cur];
                appendPiece(p.pts, &ring.pts, &shift);
                int nb = p.exitSide == SIDE_NONE ? -1 : neighbourBin(p.bin, p.exitSide, nx, ny);
                if (nb < 0)
                    break;
                auto it = entering.find(keyOf(p.polygon, nb, (p.exitSide + 2) % 4, p.pts.back()));
                if (it == entering.end())
                    break;
                // Rounded to arc minutes, a polygon may pass one point of a bin edge more than
                // once. Any choice there splits the ring at that point into rings that each close
                // and together cover the same area, so: close the ring when the piece this walk
                // started from is among the candidates, else take the first one not yet used.
                int next = -1;
                for (int c : it->second) {
                    if (c == start)
                        closed = true;
                    else if (!used[c] && next < 0)
                        next = c;
                }
                if (closed || next < 0)
                    break;
                cur = next;
            }
        }
        if (!closed) {
            (*broken)++;
            continue;
        }
        // The ring ends where it began, a whole number of turns away.
        if (ring.pts.size() >= 2) {
            const MinPoint &a = ring.pts.front(), &b = ring.pts.back();
            if (a.lat == b.lat && (b.lon - a.lon) % TURN == 0) {
                ring.turns = (b.lon - a.lon) / TURN;
                ring.pts.pop_back();
            }
        }
        if (ring.pts.size() >= 3)
            rings.push_back(std::move(ring));
    }
    return rings;
}

static PieceKey keyOf(int polygon, int bin, int side, const MinPoint &p) {
    return {polygon, bin, side, p.lat, ((p.lon % TURN) + TURN) % TURN};
}

// The bin across the given side, -1 beyond a pole; east and west wrap round the world.
static int neighbourBin(int bin, int side, int nx, int ny) {
    int row = bin / nx, col = bin % nx;
    switch (side) {
    case SIDE_SOUTH:
        return row + 1 < ny ? bin + nx : -1;
    case SIDE_NORTH:
        return row > 0 ? bin - nx : -1;
    case SIDE_EAST:
        return row * nx + (col + 1) % nx;
    case SIDE_WEST:
        return row * nx + (col + nx - 1) % nx;
    }
    return -1;
}

// Appends the piece's points to the ring without consecutive repeats, each longitude moved by
// whole turns so that no step is longer than half a turn; *shift carries the move from piece to
// piece.
static void appendPiece(const std::vector<MinPoint> &piece, std::vector<MinPoint> *ring,
                        int *shift) {
    for (const MinPoint &q : piece) {
        MinPoint p{q.lat, q.lon + *shift};
        if (!ring->empty()) {
            int step = p.lon - ring->back().lon;
            if (step > HALF_TURN) {
                p.lon -= TURN;
                *shift -= TURN;
            } else if (step < -HALF_TURN) {
                p.lon += TURN;
                *shift += TURN;
            }
            if (p == ring->back())
                continue;
        }
        ring->push_back(p);
    }
}
