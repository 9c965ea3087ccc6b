// Polylines from text: sqtQpoly marks the arcs of a coordinate list in a fresh sphere. An input is
// one byte choosing the level (1 to 10) and the list's text (up to its first NUL). Lists of more
// than 16 points are skipped, to keep one input's outline, and so its nodes, bounded. Every arc
// marks its start, so each vertex before the last whose arc has finite ends must lie in a
// foreground trixel.
#include "sqtQShapes.h"

#include "sqtInOut.h"
#include "sqtInit.h"
#include "sqtQConcom.h"
#include "sqtQNodes.h"
#include "fuzz_check.h"

#include <math.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sqt_icosinit();
    sqtQ_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    int level = SQTQ_MINLEVEL + data[0] % (SQTQ_MAXLEVEL - SQTQ_MINLEVEL + 1);
    std::string text = fuzzText(data + 1, size - 1);
    int count = 0;
    sqtPath(text.c_str(), nullptr, nullptr, &count);
    if (count > 16)
        return 0;
    std::vector<double> lats(count + 1), lons(count + 1);
    if (count > 0)
        sqtPath(text.c_str(), lats.data(), lons.data(), &count);

    SqtSqt sphere = sqtQNewsphere();
    FUZZ_CHECK(sphere != nullptr);
    sqtQpoly(sphere, level, text.c_str());
    std::unique_ptr<char[]> name(new char[35]);
    for (int i = 0; i + 1 < count; ++i) {
        if (!isfinite(lats[i]) || !isfinite(lons[i]) || !isfinite(lats[i + 1]) ||
            !isfinite(lons[i + 1]))
            continue;
        int color;
        sqtQcomponent(sphere, level, lats[i], lons[i], &color, name.get());
        FUZZ_CHECK(color == SQTQ_FOREGROUND);
    }
    sqtQ_freesphere(sphere);
    return 0;
}
