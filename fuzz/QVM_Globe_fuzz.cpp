// zelglobe's request: an input is a query string, read by QVM_GetTags (map, grid, projection and
// its numbers, sess_dir) and, when read, its spoint, srect and gmark directives drawn by QVM_Draw
// on a small globe picture. The failure page's exit is caught (fuzz_request.h); every refusal
// must give its reason.
#include "QVM_Globe.h"

#include "QVM_Canvas.h"

#include "fuzz_check.h"
#include "fuzz_request.h"

#include <gd.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// The settings as a program starts with them: they are process-global and each input is a
// request of its own.
void resetSettings() {
    QVM_MapFile = "";
    QVM_WantGrid = QVM_ortho = QVM_stereo = 0;
    QVM_radius = QVM_centerlat = QVM_centerlon = 0;
    QVM_width = QVM_height = 0;
    SyslogPath[0] = SyslogFile[0] = '\0';
}

void drawMarks() {
    gdImagePtr base = gdImageCreate(80, 60);
    FUZZ_CHECK(base != nullptr);
    gdImageColorAllocate(base, 255, 255, 255);
    gdImagePtr im = QVM_NewCanvas(base, 0, 0);
    if (QVM_Draw(im) < 0)
        FUZZ_CHECK(fuzzMarkRefusal(QV_Errstr));
    gdImageDestroy(im);
    gdImageDestroy(base);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > FUZZ_MAX_QUERY)
        return 0;
    resetSettings();
    // A query too long or with too many pairs is refused before any tag is read.
    if (fuzzGetRequest(std::string((const char *)data, size)) == 0) {
        try {
            if (QVM_GetTags() < 0)
                FUZZ_CHECK(strncmp(QV_Errstr, "Bad point coordinates: ", 23) == 0);
            else {
                FUZZ_CHECK(*QVM_MapFile && strlen(SyslogPath) < sizeof SyslogPath);
                drawMarks();
            }
        } catch (const FuzzDied &d) {
            FUZZ_CHECK(
                fuzzStartsWithAny(d.reason, {"missing `map' directive", "log path too long: "}));
        }
    }
    QV_CgiReset();
    QV_Reset();
    return 0;
}
