// Mark shapes and the drawing walk. Black strokes are drawn first and the coloured ones over
// them, so a mark's colour stays visible where its outlines cross it.
#include "QVM_Marks.h"

#include "QVM_Canvas.h"
#include "QVM_Scan.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"

// Draws a crosshair through (x, y) that spans the whole map area rather than a local mark. Each
// arm is three pixels wide: for x = 100, columns 99 and 101 are black and column 100 is red.
void QVM_ShapeSPoint(gdImagePtr im, int x, int y) {
    int T = QVM_MapTop, B = QVM_MapBot, L = QVM_MapLeft, R = QVM_MapRight;
    gdImageLine(im, x - 1, T, x - 1, B, QVM_ColorBlack);
    gdImageLine(im, x + 1, T, x + 1, B, QVM_ColorBlack);
    gdImageLine(im, L, y - 1, R, y - 1, QVM_ColorBlack);
    gdImageLine(im, L, y + 1, R, y + 1, QVM_ColorBlack);
    gdImageLine(im, x, T, x, B, QVM_ColorRed);
    gdImageLine(im, L, y, R, y, QVM_ColorRed);
}

// A small cross reaching three pixels from its centre, so (10, 10) covers 7 to 13 on both axes,
// independent of the map edges.
void QVM_ShapeGMark(gdImagePtr im, int x, int y) {
    gdImageLine(im, x - 1, y - 3, x - 1, y + 3, QVM_ColorBlack);
    gdImageLine(im, x + 1, y - 3, x + 1, y + 3, QVM_ColorBlack);
    gdImageLine(im, x - 3, y - 1, x + 3, y - 1, QVM_ColorBlack);
    gdImageLine(im, x - 3, y + 1, x + 3, y + 1, QVM_ColorBlack);
    gdImageLine(im, x, y - 3, x, y + 3, QVM_ColorGranule);
    gdImageLine(im, x - 3, y, x + 3, y, QVM_ColorGranule);
}

// Three nested one-pixel outlines, with the red one on the given corners. For x1 = 20 and x2 = 50,
// the black ones span 21 to 49 and 19 to 51.
void QVM_ShapeSRect(gdImagePtr im, int x1, int y1, int x2, int y2) {
    gdImageRectangle(im, x1 + 1, y1 + 1, x2 - 1, y2 - 1, QVM_ColorBlack);
    gdImageRectangle(im, x1 - 1, y1 - 1, x2 + 1, y2 + 1, QVM_ColorBlack);
    gdImageRectangle(im, x1, y1, x2, y2, QVM_ColorRed);
}

// Marks are painted in request order, so a later one covers an earlier one where they overlap. The
// first failure ends the walk, leaving marks already drawn in im. Other tags are skipped, and log
// may be null.
int QVM_DrawWalk(gdImagePtr im, const QVM_MarkFuncs *marks, FILE *log) {
    const char *tag, *value;
    double v[4];
    QV_CgiRewind();
    while (QV_CgiNext(&tag, &value)) {
        if (QV_Strequal(tag, "spoint")) {
            if (log)
                fprintf(log, "In spoint\n");
            if (QVM_ScanDoubles(value, v, 2) != 2)
                return QV_Err(0, "Bad point coordinates: %s", value);
            // The first number of the value is the longitude and the second the latitude; the
            // callback receives them in that same order.
            if (log)
                fprintf(log, "In spoint, lat1 = %lf, lon1 =%lf\n", v[1], v[0]);
            if (marks->spoint(im, v[0], v[1]) < 0)
                return QV_Err(0, "couldn't draw selection point");
        } else if (QV_Strequal(tag, "srect")) {
            if (log)
                fprintf(log, "In srect\n");
            // Four numbers fill v completely; the point tags use only its first two entries.
            if (QVM_ScanDoubles(value, v, 4) != 4)
                return QV_Err(0, "Bad rectangle coordinates: %s", value);
            if (marks->srect(im, v[0], v[1], v[2], v[3]) < 0)
                return QV_Err(0, "couldn't draw selection rectangle");
        } else if (QV_Strequal(tag, "gmark")) {
            if (log)
                fprintf(log, "In gmark\n");
            if (QVM_ScanDoubles(value, v, 2) != 2)
                return QV_Err(0, "Bad granule coordinates: %s", value);
            if (marks->gmark(im, v[0], v[1]) < 0)
                return QV_Err(0, "couldn't draw granule mark");
        }
    }
    // Also reached when the request names no marks, which counts as success.
    return 0;
}
