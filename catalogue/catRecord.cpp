// The footprint forms. The stored form keeps the prepared ring, so a search rebuilds a footprint
// with one pass over its vertices instead of orienting and checking it again. No state.
#include "catRecord.h"

#include "QV.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <bit>
#include <vector>

// Skips spaces and tabs.
static const char *skipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Reads one finite number at *p (after blanks) into *v; 0 when there is none.
static int number(const char **p, double *v) {
    const char *s = skipBlanks(*p);
    char *end;
    *v = strtod(s, &end);
    if (end == s || !isfinite(*v))
        return 0;
    *p = end;
    return 1;
}

int catParseFootprint(const char *text, CatShape *shape) {
    const char *p = skipBlanks(text);
    if (strncmp(p, "box", 3) == 0 && (p[3] == ' ' || p[3] == '\t')) {
        p += 3;
        double c[4];
        for (int k = 0; k < 4; ++k)
            if (!number(&p, &c[k]))
                return QV_Err(0, "a box needs four numbers W S E N");
        if (*skipBlanks(p))
            return QV_Err(0, "a box needs four numbers W S E N");
        CatBox b;
        if (catBoxFromCorners(c[0], c[1], c[2], c[3], &b) < 0)
            return -1;
        catShapeFromBox(b, shape);
        return 0;
    }
    std::vector<double> lon, lat;
    for (;;) {
        double x, y;
        if (!number(&p, &x) || !number(&p, &y))
            return QV_Err(0, "vertex %zu is not two numbers \"lon lat\"", lon.size() + 1);
        if (lon.size() >= CAT_MAX_VERTICES)
            return QV_Err(0, "a ring has more than %d vertices", (int)CAT_MAX_VERTICES);
        lon.push_back(x);
        lat.push_back(y);
        p = skipBlanks(p);
        if (!*p)
            break;
        if (*p++ != ',')
            return QV_Err(0, "vertex %zu is not followed by a comma", lon.size());
    }
    return catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), shape);
}

// Numbers are stored little-endian, as this machine holds them.
static_assert(std::endian::native == std::endian::little, "numbers are stored as they are held");

static void putDouble(std::string *out, double v) {
    out->append((const char *)&v, 8);
}

static double getDouble(const unsigned char *p) {
    double v;
    memcpy(&v, p, 8);
    return v;
}

std::string catEncodeFootprint(const CatShape &f) {
    std::string out;
    if (f.kind == CAT_BOX) {
        out.push_back('B');
        putDouble(&out, f.box.w);
        putDouble(&out, f.box.s);
        putDouble(&out, f.box.width);
        putDouble(&out, f.box.n);
        return out;
    }
    double lon, lat;
    catShapeCenter(f, &lon, &lat);
    out.push_back('R');
    putDouble(&out, (double)f.v.size());
    putDouble(&out, f.ref.x);
    putDouble(&out, f.ref.y);
    putDouble(&out, f.ref.z);
    putDouble(&out, lon);
    putDouble(&out, lat);
    for (size_t i = 0; i < f.v.size(); ++i) {
        putDouble(&out, f.lon[i]);
        putDouble(&out, f.lat[i]);
    }
    return out;
}

// A box stored as W, S, width, N at p; 0, or -1 when out of range.
static int getBox(const unsigned char *p, CatBox *b) {
    *b = {getDouble(p), getDouble(p + 16), getDouble(p + 8), getDouble(p + 24)};
    if (!(b->w >= -180 && b->w < 180 && b->width >= 0 && b->width <= 360 && b->s >= -90 &&
          b->s <= b->n && b->n <= 90))
        return -1;
    return 0;
}

// Where a ring's parts begin in its stored form.
enum { RING_REF = 9, RING_CENTER = 33, RING_VERTICES = 49 };

// The same for the index's form, whose parts all begin at multiples of 8: a vertex is its
// longitude, latitude and unit vector, and a run's bounds are four floats rounded outwards. A box
// keeps the stored form, padded.
enum {
    SHAPE_COUNT = 4,
    SHAPE_REF = 8,
    SHAPE_AREA = 32,
    SHAPE_VERTICES = 40,
    SHAPE_VERTEX_BYTES = 40,
    SHAPE_RUN_BYTES = 16,
    BOX_BYTES = 33,
    SHAPE_BOX_BYTES = 40
};

// catDecodeFootprint, or with outline set catDecodeOutline without its centre.
static int decodeStored(const unsigned char *data, size_t len, int outline, CatShape *f) {
    if (len == BOX_BYTES && data[0] == 'B') {
        CatBox b;
        if (getBox(data + 1, &b) < 0)
            return QV_Err(0, "broken footprint");
        if (!outline) {
            catShapeFromBox(b, f);
            return 0;
        }
        *f = CatShape();
        f->kind = CAT_BOX;
        f->box = b;
        return 0;
    }
    if (len < RING_VERTICES || data[0] != 'R')
        return QV_Err(0, "broken footprint");
    double count = getDouble(data + 1);
    if (!(count >= 3 && count <= (double)CAT_MAX_VERTICES) ||
        len != RING_VERTICES + 16 * (size_t)count)
        return QV_Err(0, "broken footprint");
    size_t n = (size_t)count;
    // Into the shape's own vectors, so that a shape decoded over and over allocates nothing.
    f->lon.resize(n);
    f->lat.resize(n);
    f->v.resize(outline ? 0 : n);
    for (size_t i = 0; i < n; ++i) {
        double lon = getDouble(data + RING_VERTICES + 16 * i);
        double lat = getDouble(data + RING_VERTICES + 8 + 16 * i);
        if (!(fabs(lon) <= 180 && fabs(lat) <= 90))
            return QV_Err(0, "broken footprint");
        f->lon[i] = lon;
        f->lat[i] = lat;
        if (!outline)
            f->v[i] = catUnit(lon, lat);
    }
    if (outline) {
        f->kind = CAT_RING;
        f->box = {0, 0, 0, 0};
        f->nrm.clear();
        f->runs.clear();
        f->area = -1;
        return 0;
    }
    Sqt_Point ref = {getDouble(data + RING_REF), getDouble(data + RING_REF + 8),
                     getDouble(data + RING_REF + 16)};
    if (catShapeFromPreparedRing(ref, f) < 0)
        return QV_Err(0, "broken footprint");
    return 0;
}

int catDecodeFootprint(const unsigned char *data, size_t len, CatShape *f) {
    return decodeStored(data, len, 0, f);
}

int catDecodeOutline(const unsigned char *data, size_t len, CatShape *f, double *lon, double *lat) {
    if (decodeStored(data, len, 1, f) < 0)
        return -1;
    if (f->kind == CAT_BOX) {
        catShapeCenter(*f, lon, lat);
        return 0;
    }
    *lon = getDouble(data + RING_CENTER);
    *lat = getDouble(data + RING_CENTER + 8);
    if (!(fabs(*lon) <= 180 && fabs(*lat) <= 90))
        return QV_Err(0, "broken footprint");
    return 0;
}

std::string catEncodeShape(const CatShape &f) {
    if (f.kind == CAT_BOX) {
        std::string box = catEncodeFootprint(f);
        box.resize(SHAPE_BOX_BYTES, '\0');
        return box;
    }
    unsigned n = (unsigned)f.v.size();
    size_t runs = catRunCount(n);
    std::string out(SHAPE_VERTICES + SHAPE_VERTEX_BYTES * (size_t)n + SHAPE_RUN_BYTES * runs, '\0');
    char *p = out.data();
    p[0] = 'R';
    memcpy(p + SHAPE_COUNT, &n, 4);
    memcpy(p + SHAPE_REF, &f.ref, 24);
    memcpy(p + SHAPE_AREA, &f.area, 8);
    p += SHAPE_VERTICES;
    memcpy(p, f.lon.data(), 8 * (size_t)n);
    memcpy(p + 8 * (size_t)n, f.lat.data(), 8 * (size_t)n);
    memcpy(p + 16 * (size_t)n, f.v.data(), 24 * (size_t)n);
    p += SHAPE_VERTEX_BYTES * (size_t)n;
    // A run the ring does not know takes every longitude and latitude.
    for (size_t k = 0; k < runs; ++k, p += SHAPE_RUN_BYTES) {
        float every[4] = {-180, 180, -90, 90};
        memcpy(p, 4 * k + 3 < f.runs.size() ? &f.runs[4 * k] : every, SHAPE_RUN_BYTES);
    }
    return out;
}

int catReadShape(const unsigned char *data, size_t len, CatRing *ring, CatShape *box) {
    if (len == SHAPE_BOX_BYTES && data[0] == 'B')
        return catDecodeFootprint(data, BOX_BYTES, box) < 0 ? -1 : CAT_BOX;
    unsigned n;
    if (len < SHAPE_VERTICES || data[0] != 'R' || (uintptr_t)data % 8 ||
        (memcpy(&n, data + SHAPE_COUNT, 4), n < 3 || n > CAT_MAX_VERTICES) ||
        len != SHAPE_VERTICES + SHAPE_VERTEX_BYTES * (size_t)n + SHAPE_RUN_BYTES * catRunCount(n))
        return QV_Err(0, "broken footprint");
    // The parts where they lie: each begins at a multiple of 8 from an address that is one.
    const double *lon = (const double *)(data + SHAPE_VERTICES);
    ring->lon = {lon, n};
    ring->lat = {lon + n, n};
    ring->v = {(const Sqt_Point *)(lon + 2 * (size_t)n), n};
    ring->nrm = {};
    ring->runs = {(const float *)(lon + 5 * (size_t)n), 4 * catRunCount(n)};
    memcpy(&ring->area, data + SHAPE_AREA, 8);
    memcpy(&ring->ref, data + SHAPE_REF, 24);
    return CAT_RING;
}
