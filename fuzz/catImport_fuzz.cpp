// The catalogue's readers: granule imports (CSV and GeoJSON), footprint texts, times and the
// stored footprint form. An input is one byte choosing the reader, then the text or bytes. An
// import either takes every granule or none; what is read is a valid footprint; a time written
// back reads as the same time; a stored form read back and written again reads the same.
#include "catImport.h"
#include "catTime.h"

#include "fuzz_check.h"

#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

static void checkShape(const CatShape &s) {
    if (s.kind == CAT_BOX) {
        FUZZ_CHECK(s.box.w >= -180 && s.box.w < 180 && s.box.width >= 0 && s.box.width <= 360);
        FUZZ_CHECK(s.box.s >= -90 && s.box.s <= s.box.n && s.box.n <= 90);
        return;
    }
    FUZZ_CHECK(s.kind == CAT_RING && s.v.size() >= 3 && s.v.size() <= CAT_MAX_VERTICES);
    FUZZ_CHECK(s.v.size() == s.nrm.size() && s.lon.size() == s.v.size());
    for (const Sqt_Point &n : s.nrm)
        FUZZ_CHECK(fabs(n.x * n.x + n.y * n.y + n.z * n.z - 1) < 1e-9);
    // The reference point is inside, and the centre is a place on the Earth.
    FUZZ_CHECK(catContainsPoint(s, atan2(s.ref.y, s.ref.x) * 180 / M_PI,
                                asin(fmax(-1.0, fmin(1.0, s.ref.z))) * 180 / M_PI) == 1);
    double lon, lat;
    catShapeCenter(s, &lon, &lat);
    FUZZ_CHECK(fabs(lon) <= 180 && fabs(lat) <= 90);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    std::string text = fuzzText(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        std::vector<CatGranule> out;
        std::vector<std::string> places, errors;
        int rc = catImportText(text, &out, &places, &errors, 5);
        FUZZ_CHECK(rc == 0 || rc == -1);
        FUZZ_CHECK(out.size() == places.size());
        FUZZ_CHECK(rc == 0 ? errors.empty() : out.empty() && !errors.empty() && errors.size() <= 6);
        for (const CatGranule &g : out) {
            FUZZ_CHECK(!g.id.empty() && !g.collection.empty() && g.start <= g.end);
            checkShape(g.footprint);
        }
        break;
    }
    case 1: {
        CatShape s;
        if (catParseFootprint(text.c_str(), &s) == 0)
            checkShape(s);
        break;
    }
    case 2: {
        long long t, again;
        if (catParseTime(text.c_str(), &t) == 0) {
            std::string back = catFormatTime(t);
            FUZZ_CHECK(catParseTime(back.c_str(), &again) == 0 && again == t);
        }
        break;
    }
    case 3: {
        CatShape s, t;
        if (catDecodeFootprint(data + 1, size - 1, &s) == 0) {
            std::string blob = catEncodeFootprint(s);
            FUZZ_CHECK(catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &t) ==
                       0);
            FUZZ_CHECK(t.kind == s.kind && t.lon == s.lon && t.lat == s.lat);
            FUZZ_CHECK(t.box.w == s.box.w && t.box.width == s.box.width && t.box.s == s.box.s &&
                       t.box.n == s.box.n);
        }
        break;
    }
    }
    return 0;
}
