// zelwms's pictures: the map window of a request, the GetMap picture drawn layer over layer on
// its background, the pictures that answer an error (blank, or the message drawn in it), and
// their encoding as PNG or GIF.
#pragma once

#include "ZW_Granules.h"
#include "ZW_Request.h"

#include "mapwindow.h"

#include <gd.h>

#include <string>

// The window of map: flat for CRS:84 and EPSG:4326 (its box in degrees), orthographic for AUTO2
// (its centre and its box in metres); the filled style when map asks for the land layer, else
// the lines style, so each layer has zelworld's pens for the style it is drawn in.
MapWindow ZW_Window(const ZW_MapRequest &map);

// A new palette picture of the request's size with the window's palette and the background:
// BGCOLOR (white, palette index 0, unless given), transparent when TRANSPARENT asks. Null when it
// cannot be made. Owned by the caller (gdImageDestroy).
gdImagePtr ZW_Background(const ZW_Picture &picture, const MapWindow &win);

// The GetMap picture: the background, then each layer of map in its order over the previous, the
// granules from store (required when map names them) narrowed by filter. Null with *err filled
// when a layer cannot be drawn (the map data or the catalogue unreadable: no code); nothing is
// answered from such a picture.
gdImagePtr ZW_DrawMap(const ZW_MapRequest &map, CatStore *store, const ZW_GranuleFilter &filter,
                      ZW_Error *err);

// The picture answering an error as EXCEPTIONS asks: the background alone (BLANK), or with
// err's code and text written across it in the image library's built-in font (INIMAGE). Null
// when it cannot be made.
gdImagePtr ZW_ErrorPicture(const ZW_Picture &picture, const ZW_Error &err);

// The picture encoded as picture.png asks (ZW_EncodePng, or our GIF encoder), into *bytes. 0, or
// -1 when it cannot be encoded.
int ZW_EncodePicture(gdImagePtr im, const ZW_Picture &picture, std::string *bytes);
