// zelflat's request: an input is a query string, read by QVM_GetTags (map, mapfull, grid) and
// QVM_BasePath, and, when both accept it, drawn on a small flat map: its axes and its spoint,
// srect and gmark directives. The failure page's exit is caught (fuzz_request.h); every refusal
// must give its reason, and no accepted base path may climb out through "..".
#include "QVM_Flat.h"
#include "QVM_FlatAxes.h"

#include "QVM_Canvas.h"
#include "QVM_Path.h"

#include "fuzz_check.h"
#include "fuzz_request.h"

#include <gd.h>

#include <stdint.h>

#include <string>

namespace {

void drawMap() {
    gdImagePtr base = gdImageCreate(90, 45);
    FUZZ_CHECK(base != nullptr);
    gdImageColorAllocate(base, 255, 255, 255);
    gdImagePtr im = QVM_NewCanvas(base, QVM_FLAT_MARGIN_X, QVM_FLAT_MARGIN_Y);
    FUZZ_CHECK(QVM_Axes(im) == 0);
    if (QVM_Draw(im) < 0)
        FUZZ_CHECK(fuzzMarkRefusal(QV_Errstr));
    gdImageDestroy(im);
    gdImageDestroy(base);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > FUZZ_MAX_QUERY)
        return 0;
    // The settings are process-global; each input is a request of its own.
    QVM_MapFile = QVM_MapFullPath = "";
    QVM_WantGrid = QVM_WantGreatCircles = 0;
    if (fuzzGetRequest(std::string((const char *)data, size)) == 0) {
        try {
            FUZZ_CHECK(QVM_GetTags() == 0);
            std::string path = QVM_BasePath();
            FUZZ_CHECK(!QVM_HasDotDotComponent(path.c_str()));
            drawMap();
        } catch (const FuzzDied &d) {
            FUZZ_CHECK(fuzzStartsWithAny(d.reason, {"missing `map' directive", "can't open "}));
        }
    }
    QV_CgiReset();
    QV_Reset();
    return 0;
}
