// The output picture of both overlay programs: its palette of five mark colours, the geometry of
// the map area inside it, and the answer that carries it to the client. The geometry and colours
// are process-global, set once per request and read by the mark and axis drawing.
#pragma once

#include <gd.h>

#include <stdio.h>

// Palette indexes of the output picture.
extern int QVM_ColorBlack, QVM_ColorRed, QVM_ColorLtGrey, QVM_ColorGranule, QVM_ColorClear;

// Size of the base picture, size of the output picture, and the map area's edges inside it:
// the base picture covers columns QVM_MapLeft..QVM_MapRight-1 and rows QVM_MapTop..QVM_MapBot-1.
extern int QVM_MapWidth, QVM_MapHeight, QVM_TotalWidth, QVM_TotalHeight;
extern int QVM_MapTop, QVM_MapBot, QVM_MapLeft, QVM_MapRight;

// The palette index of exactly (r, g, b) when the picture has it, else a newly allocated entry,
// else (palette full) the closest existing colour.
int QVM_Color(gdImagePtr im, int r, int g, int b);

// Obtains black, red, light grey and granule yellow with QVM_Color, then a separate light-grey
// entry for QVM_ColorClear, declared the transparent colour. With no entry left for it,
// QVM_ColorClear is the light grey already obtained and the picture gets no transparent colour,
// so that no colour of the base picture turns see-through.
void QVM_GetColors(gdImagePtr im);

// Sets the geometry for base inside margins of marginX columns left and right and marginY rows
// above and below, creates the output picture, copies base into it at (marginX, marginY) and
// obtains the colours. Dies with the failure page when the picture cannot be created. The caller
// destroys the picture.
gdImagePtr QVM_NewCanvas(gdImagePtr base, int marginX, int marginY);

// Writes the answer to out: "Content-type: image/gif", an empty line, then im as an interlaced
// GIF. 0, or -1 when the stream reports a write error or the picture cannot be encoded (then
// nothing is written).
int QVM_WriteAnswer(gdImagePtr im, FILE *out);
