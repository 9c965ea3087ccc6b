// zelwms's request: the parameters of a WMS 1.3.0 request read from the CGI input (names without
// regard to case, values percent-decoded), and the map part of GetMap and GetFeatureInfo checked
// into a plain record. Every refusal is an error record holding the exception code to report.
#pragma once

#include <string>
#include <vector>

// The service's one version; a GetCapabilities of any other version is answered in this one.
extern const char *const ZW_VERSION;

// A refusal: the exception code (empty for a report without one) and the text it gives.
struct ZW_Error {
    std::string code;
    std::string text;
};

// The request's pairs, names lowered to a-z and values decoded, in arrival order.
struct ZW_Params {
    std::vector<std::pair<std::string, std::string>> pairs;
};

// The value of the first pair named name (lower-case), or null when there is none.
const std::string *ZW_Param(const ZW_Params &params, const char *name);

// Reads the request's pairs (GET or HEAD query, url-encoded POST body) through the frame's reader
// into *params. 0, or -1 with *err filled when the request cannot be read (a query too long).
int ZW_ReadParams(ZW_Params *params, ZW_Error *err);

// The operations of the service, by REQUEST.
enum ZW_Operation { ZW_GET_CAPABILITIES, ZW_GET_MAP, ZW_GET_FEATURE_INFO };

// Reads SERVICE, REQUEST and VERSION: SERVICE must be WMS when given and is required by
// GetCapabilities, VERSION must be 1.3.0 except for GetCapabilities. 0 with *op set, or -1 with
// *err filled (OperationNotSupported for an unknown REQUEST, MissingParameterValue or
// InvalidParameterValue for the others).
int ZW_ReadOperation(const ZW_Params &params, ZW_Operation *op, ZW_Error *err);

// How errors are answered (EXCEPTIONS): the report, the message drawn in the picture, or a
// picture of the background alone.
enum ZW_Exceptions { ZW_EXCEPTIONS_XML, ZW_EXCEPTIONS_INIMAGE, ZW_EXCEPTIONS_BLANK };

// The CRSs a map is asked in.
enum ZW_Crs {
    ZW_CRS84,     // CRS:84, longitude then latitude, degrees
    ZW_EPSG4326,  // EPSG:4326, latitude then longitude, degrees
    ZW_AUTO_ORTHO // AUTO2:42003,factor,lon0,lat0: the orthographic globe, units of factor metres
};

// The picture of a map answer: its size, format and background, as far as they could be read.
struct ZW_Picture {
    int width = 0, height = 0;
    bool png = true;          // image/png, else image/gif
    bool transparent = false; // TRANSPARENT=TRUE: the background is transparent
    int bgcolor = 0xFFFFFF;   // BGCOLOR, 0xRRGGBB
    ZW_Exceptions exceptions = ZW_EXCEPTIONS_XML;
};

// The map part of GetMap and GetFeatureInfo.
struct ZW_MapRequest {
    ZW_Picture picture;
    ZW_Crs crs = ZW_CRS84;
    double factor = 1, lon0 = 0, lat0 = 0; // AUTO2 only: metres per unit, the centre in degrees
    // The box in the CRS's own order as given (minx, miny, maxx, maxy), and as a window: for the
    // geographic CRSs west, south, east, north in degrees; for AUTO2 x and y in metres on the
    // projection plane.
    double bbox[4] = {0, 0, 0, 0};
    double west = 0, south = 0, east = 0, north = 0;
    std::vector<std::string> layers; // in the order asked, each drawn over the previous
    std::string time, collection;    // TIME and COLLECTION as given, for the granules layer
    bool timeGiven = false, collectionGiven = false;
};

// The layers of the service, in the order the capabilities list them.
extern const char *const ZW_LayerNames[];
// Whether name is one of them.
bool ZW_IsLayer(const std::string &name);

// Reads EXCEPTIONS, FORMAT, WIDTH, HEIGHT, TRANSPARENT and BGCOLOR into *picture, each as far as
// it reads, so that an error found later can still be drawn as the client asked. 0, or -1 with
// *err filled (InvalidFormat for FORMAT, InvalidParameterValue for the others, a size over the
// picture limit maxPixels or over a GIF's 65535 pixels a side refused before anything is made).
int ZW_ReadPicture(const ZW_Params &params, long long maxPixels, ZW_Picture *picture,
                   ZW_Error *err);

// Reads the whole map part of a GetMap (or of a GetFeatureInfo, which names the map it was
// clicked on) into *map: the picture, LAYERS (LayerNotDefined), STYLES (StyleNotDefined: empty, or
// one empty or "default" per layer), CRS (InvalidCRS), BBOX (InvalidParameterValue when not four
// finite numbers with min below max, or latitudes beyond 90 degrees), TIME and COLLECTION as given.
// 0, or -1 with *err filled; map->picture holds what was read of the picture either way.
int ZW_ReadMapRequest(const ZW_Params &params, long long maxPixels, ZW_MapRequest *map,
                      ZW_Error *err);
