// zelflat's request handling: directives, base picture inside its margins, axes, marks, answer.
// The settings are process-global for the one request; zelflat keeps no log.
#include "QVM_Flat.h"

#include "QVM_FlatAxes.h"

#include "QVM_Base.h"
#include "QVM_Canvas.h"
#include "QVM_Marks.h"
#include "QVM_Path.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"

#include <string>

const char *QVM_MapFile = "";
const char *QVM_MapFullPath = "";
int QVM_WantGrid = 0;
int QVM_WantGreatCircles = 0;

int QVM_GetTags(void) {
    if (QV_CgiGetInput() < 0)
        QV_Die(-1, "couldn't get CGI tags");
    QVM_MapFile = QV_CgiValue("map");
    QVM_MapFullPath = QV_CgiValue("mapfull");
    if (!*QVM_MapFile && !*QVM_MapFullPath)
        QV_Die(0, "missing `map' directive");
    // The two flags exclude each other: full gives 1 and 0, gc gives 0 and 1. Another value, or
    // none, leaves both at their initial 0, so the axes get ticks and labels alone.
    const char *grid = QV_CgiValue("grid");
    if (QV_Strequal(grid, "full")) {
        QVM_WantGrid = 1;
        QVM_WantGreatCircles = 0;
    } else if (QV_Strequal(grid, "gc")) {
        QVM_WantGrid = 0;
        QVM_WantGreatCircles = 1;
    }
    return 0;
}

// A non-empty mapfull wins over map, which is then ignored. Both branches build the path before
// judging it, so that a refusal can name it: mapfull "data/a.gif" is reported as "/data/a.gif".
std::string QVM_BasePath(void) {
    std::string path;
    bool allowed;
    if (*QVM_MapFullPath) {
        path = std::string("/") + QVM_MapFullPath;
        allowed = !QVM_HasDotDotComponent(path.c_str()) &&
                  (QVM_PathWithin(path.c_str(), QV_OptVar("DocsDir")) ||
                   QVM_PathWithin(path.c_str(), QV_OptVar("TmpDir")));
    } else {
        path = std::string(QV_OptVar("DocsDir")) + "/pics/" + QVM_MapFile;
        allowed = QVM_PlainName(QVM_MapFile);
    }
    if (!allowed)
        QV_Die(0, "can't open %s", path.c_str());
    return path;
}

int QVM_Draw(gdImagePtr im) {
    // The null log argument stands where zelglobe passes its open debug log.
    static const QVM_MarkFuncs marks = {QVM_DrawSPoint, QVM_DrawSRect, QVM_DrawGMark};
    return QVM_DrawWalk(im, &marks, nullptr);
}

int QVM_Main(void) {
    // Set before QV_Init so that a failed start-up already goes through this handler.
    QV_SetDieHandler(QV_CgiDieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    if (QVM_GetTags() < 0)
        QV_Die(-1, "couldn't get arguments");

    std::string path = QVM_BasePath();
    // Both calls need the same margins that QVM_LonToX and QVM_LatToY add, or marks would shift
    // against the picture.
    gdImagePtr base = QVM_LoadBase(nullptr, path.c_str(), QVM_FLAT_MARGIN_X, QVM_FLAT_MARGIN_Y);
    gdImagePtr im = QVM_NewCanvas(base, QVM_FLAT_MARGIN_X, QVM_FLAT_MARGIN_Y);
    int rc = 0;
    // The axes come first because QVM_Axes clears the margins, which would cut off marks reaching
    // over the map's edge.
    if (QVM_Axes(im) < 0)
        rc = QV_Err(0, "couldn't draw axes");
    else if (QVM_Draw(im) < 0)
        rc = QV_Err(0, "couldn't draw map content");
    else if (QVM_WriteAnswer(im, stdout) < 0)
        rc = QV_Err(0, "couldn't write the answer");
    // Failures above only set rc, so both pictures are freed on those paths too.
    gdImageDestroy(im);
    gdImageDestroy(base);
    return rc;
}
