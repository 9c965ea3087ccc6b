// The output picture and its palette. The colour indexes and the map-area geometry live here for
// the one request a process serves; both programs set them through QVM_NewCanvas.
#include "QVM_Canvas.h"

#include "QV.h"
#include "gifwrite.h"

#include <stdlib.h>

int QVM_ColorBlack, QVM_ColorRed, QVM_ColorLtGrey, QVM_ColorGranule, QVM_ColorClear;
int QVM_MapWidth, QVM_MapHeight, QVM_TotalWidth, QVM_TotalHeight;
int QVM_MapTop, QVM_MapBot, QVM_MapLeft, QVM_MapRight;

int QVM_Color(gdImagePtr im, int r, int g, int b) {
    int c = gdImageColorExact(im, r, g, b);
    if (c >= 0)
        return c;
    c = gdImageColorAllocate(im, r, g, b);
    if (c >= 0)
        return c;
    return gdImageColorClosest(im, r, g, b);
}

void QVM_GetColors(gdImagePtr im) {
    QVM_ColorBlack = QVM_Color(im, 0, 0, 0);
    QVM_ColorRed = QVM_Color(im, 255, 102, 102);
    QVM_ColorLtGrey = QVM_Color(im, 192, 192, 192);
    QVM_ColorGranule = QVM_Color(im, 255, 255, 0);
    // A separate entry, so that light grey drawn by the grid stays opaque.
    QVM_ColorClear = gdImageColorAllocate(im, 192, 192, 192);
    if (QVM_ColorClear < 0) {
        QVM_ColorClear = QVM_ColorLtGrey;
        return;
    }
    gdImageColorTransparent(im, QVM_ColorClear);
    // libgd's gdImageColorTransparent writes the opaque alpha of the previous transparent entry
    // even when there was none, which lands on the line thickness of the picture.
    gdImageSetThickness(im, 1);
}

gdImagePtr QVM_NewCanvas(gdImagePtr base, int marginX, int marginY) {
    QVM_MapWidth = gdImageSX(base);
    QVM_MapHeight = gdImageSY(base);
    QVM_TotalWidth = QVM_MapWidth + 2 * marginX;
    QVM_TotalHeight = QVM_MapHeight + 2 * marginY;
    QVM_MapLeft = marginX;
    QVM_MapTop = marginY;
    QVM_MapRight = QVM_TotalWidth - marginX;
    QVM_MapBot = QVM_TotalHeight - marginY;
    gdImagePtr im = gdImageCreate(QVM_TotalWidth, QVM_TotalHeight);
    if (!im)
        QV_Die(0, "can't create a picture of %d x %d pixels", QVM_TotalWidth, QVM_TotalHeight);
    gdImageCopy(im, base, marginX, marginY, 0, 0, QVM_MapWidth, QVM_MapHeight);
    QVM_GetColors(im);
    return im;
}

int QVM_WriteAnswer(gdImagePtr im, FILE *out) {
    gdImageInterlace(im, 1);
    // Encoded before anything is written, so a picture that cannot be encoded leaves the stream
    // empty for the failure page.
    size_t size;
    unsigned char *gif = gifEncode(im, &size);
    if (!gif)
        return -1;
    fputs("Content-type: image/gif\n", out);
    fputs("\n", out);
    fwrite(gif, 1, size, out);
    free(gif);
    return (fflush(out) == 0 && !ferror(out)) ? 0 : -1;
}
