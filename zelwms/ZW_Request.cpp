// zelwms's request reading: the frame's CGI pairs as a list of lower-case names and decoded
// values, the operation, and the map part of GetMap and GetFeatureInfo checked parameter by
// parameter, each refusal naming its exception code. No state beyond the frame's own pairs.
#include "ZW_Request.h"

#include "QV.h"
#include "QV_Cgi.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// Turns the frame's pairs into checked request structures, stopping at the first fault with a code
// and text in the ZW_Error. ZW_ReadParams fills the list that the other readers look names up in
// with ZW_Param, so it has to run first. ZW_ReadMapRequest reads in a fixed order: the picture,
// which settles how later refusals are answered, then layers and styles, then CRS, and BBOX last
// because its meaning depends on the CRS. The readers return 0 or -1, and after -1 the output may
// be partly filled.
const char *const ZW_VERSION = "1.3.0";

// The null ends the loop in ZW_IsLayer. The drawing code takes a name its own base layer table
// lacks as the granules, so a base layer added here needs an entry there too.
const char *const ZW_LayerNames[] = {"land", "coastlines", "lakes_rivers", "boundaries",
                                     "grid", "granules",   nullptr};

static int fail(ZW_Error *err, const char *code, const std::string &text);
static bool sameText(const std::string &a, const char *b);
static bool readWhole(const std::string &text, long long *v);
static bool readReal(const std::string &text, double *v);
static std::vector<std::string> splitAtCommas(const std::string &text);
static int readCrs(const std::string &text, ZW_MapRequest *map, ZW_Error *err);
static int readBbox(const std::string &text, ZW_MapRequest *map, ZW_Error *err);

// A linear search in which the first of repeated names wins. The comparison is exact, so callers
// pass lower-case names. Null means the parameter was not sent, while a parameter sent without a
// value gives an empty text; several readers treat the two differently. The pointer leads into
// params.pairs and lasts only until that list changes.
const std::string *ZW_Param(const ZW_Params &params, const char *name) {
    for (const auto &pair : params.pairs)
        if (pair.first == name)
            return &pair.second;
    return nullptr;
}

// Appends to the list without clearing it. A failure here has an empty code, as no WMS exception
// code describes an unreadable request.
int ZW_ReadParams(ZW_Params *params, ZW_Error *err) {
    if (QV_CgiGetInput() < 0)
        return fail(err, "",
                    "the request cannot be read (a query is at most " +
                        std::to_string((int)QV_CGI_QUERY_BUFSIZE - 1) + " bytes)");
    // The frame stores names lowered and values decoded.
    for (int k = 0; k < QV_CgiNumEntries(); ++k) {
        const QV_CgiEntry *e = QV_CgiEntryAt(k);
        params->pairs.push_back({e->tag, e->value});
    }
    return 0;
}

// Checks REQUEST, then SERVICE, then VERSION, so a request with several faults reports the first
// in that order. *op is already set when SERVICE or VERSION is refused.
int ZW_ReadOperation(const ZW_Params &params, ZW_Operation *op, ZW_Error *err) {
    const std::string *request = ZW_Param(params, "request");
    if (!request || request->empty())
        return fail(err, "MissingParameterValue", "REQUEST is required");
    if (sameText(*request, "GetCapabilities") || sameText(*request, "capabilities"))
        *op = ZW_GET_CAPABILITIES;
    else if (sameText(*request, "GetMap") || sameText(*request, "map"))
        *op = ZW_GET_MAP;
    else if (sameText(*request, "GetFeatureInfo"))
        *op = ZW_GET_FEATURE_INFO;
    else
        return fail(err, "OperationNotSupported",
                    "REQUEST=" + *request +
                        " is not an operation of this service (GetCapabilities, GetMap, "
                        "GetFeatureInfo)");
    const std::string *service = ZW_Param(params, "service");
    // A missing SERVICE passes here and is refused only for GetCapabilities below; one sent empty
    // is refused for every operation, since the empty text is not WMS.
    if (service && !sameText(*service, "WMS"))
        return fail(err, "InvalidParameterValue", "SERVICE=" + *service + " (want WMS)");
    if (*op == ZW_GET_CAPABILITIES) {
        // Version negotiation: whatever version is asked, the one this service speaks answers.
        if (!service)
            return fail(err, "MissingParameterValue", "SERVICE=WMS is required");
        return 0;
    }
    const std::string *version = ZW_Param(params, "version");
    if (!version || version->empty())
        return fail(err, "MissingParameterValue", "VERSION=1.3.0 is required");
    if (*version != ZW_VERSION)
        return fail(err, "InvalidParameterValue", "VERSION=" + *version + " (want 1.3.0)");
    return 0;
}

// Matches case exactly, unlike the operation names: "Land" is not a layer.
bool ZW_IsLayer(const std::string &name) {
    for (int k = 0; ZW_LayerNames[k]; ++k)
        if (name == ZW_LayerNames[k])
            return true;
    return false;
}

int ZW_ReadPicture(const ZW_Params &params, long long maxPixels, ZW_Picture *picture,
                   ZW_Error *err) {
    // EXCEPTIONS first: every later refusal is answered the way it asks.
    if (const std::string *v = ZW_Param(params, "exceptions")) {
        std::string e = *v;
        // The names of 1.1.1 (application/vnd.ogc.se_xml, ...) are taken as the same formats.
        size_t under = e.rfind('_');
        // The compared prefix is 23 characters long and ends in an underscore, so
        // "application/vnd.ogc.se_inimage" is cut after its last underscore to "inimage", which
        // the tests below match without regard to case.
        if (strncasecmp(e.c_str(), "application/vnd.ogc.se_", 23) == 0 && under != e.npos)
            e = e.substr(under + 1);
        if (e.empty() || sameText(e, "XML"))
            picture->exceptions = ZW_EXCEPTIONS_XML;
        else if (sameText(e, "INIMAGE"))
            picture->exceptions = ZW_EXCEPTIONS_INIMAGE;
        else if (sameText(e, "BLANK"))
            picture->exceptions = ZW_EXCEPTIONS_BLANK;
        else
            return fail(err, "InvalidParameterValue",
                        "EXCEPTIONS=" + *v + " (want XML, INIMAGE or BLANK)");
    }
    // Without a readable picture a refusal can only be the report.
    ZW_Exceptions asked = picture->exceptions;
    // The requested form is held in asked until every picture parameter has been accepted, because
    // an error picture needs a size, a format and a background. Each early return from here on
    // therefore leaves XML in force.
    picture->exceptions = ZW_EXCEPTIONS_XML;

    const std::string *format = ZW_Param(params, "format");
    if (!format || format->empty())
        return fail(err, "InvalidFormat", "FORMAT is required (image/png or image/gif)");
    if (sameText(*format, "image/png"))
        picture->png = true;
    else if (sameText(*format, "image/gif"))
        picture->png = false;
    else
        return fail(err, "InvalidFormat", "FORMAT=" + *format + " (want image/png or image/gif)");

    long long side[2];
    const char *names[2] = {"width", "height"};
    for (int k = 0; k < 2; ++k) {
        const std::string *v = ZW_Param(params, names[k]);
        // readWhole accepts a sign, so "-5" is read as a number and refused by the test for a
        // positive side; "12.5" and "12px" fail in readWhole itself. The sides stay 64-bit until
        // the limits below have passed, and their product is formed only once both are within
        // QV_PICTURE_MAX_SIDE.
        if (!v || !readWhole(*v, &side[k]) || side[k] <= 0)
            return fail(err, "InvalidParameterValue",
                        std::string(k ? "HEIGHT" : "WIDTH") + "=" + (v ? *v : "") +
                            " (want a whole number of pixels from 1)");
    }
    // Refused before anything is allocated: one anonymous request must not make the server
    // allocate gigabytes, and a GIF holds each side in 16 bits.
    if (side[0] > QV_PICTURE_MAX_SIDE || side[1] > QV_PICTURE_MAX_SIDE ||
        side[0] * side[1] > maxPixels)
        return fail(err, "InvalidParameterValue",
                    "the picture of " + std::to_string(side[0]) + " x " + std::to_string(side[1]) +
                        " pixels is over the limit of " + std::to_string(maxPixels) +
                        " pixels (MaxWidth and MaxHeight " +
                        std::to_string(std::min(maxPixels, (long long)QV_PICTURE_MAX_SIDE)) + ")");
    // Narrowing to int is possible only now that both sides are known to lie between 1 and the
    // side limit.
    picture->width = (int)side[0];
    picture->height = (int)side[1];

    if (const std::string *v = ZW_Param(params, "transparent")) {
        if (sameText(*v, "TRUE"))
            picture->transparent = true;
        else if (v->empty() || sameText(*v, "FALSE"))
            picture->transparent = false;
        else
            return fail(err, "InvalidParameterValue",
                        "TRANSPARENT=" + *v + " (want TRUE or FALSE)");
    }
    if (const std::string *v = ZW_Param(params, "bgcolor")) {
        // The length is tested first, so the indexing that follows stays inside the text. An empty
        // BGCOLOR is refused, whereas an empty TRANSPARENT means FALSE.
        bool hex = v->size() == 8 && (*v)[0] == '0' && ((*v)[1] == 'x' || (*v)[1] == 'X');
        for (size_t k = 2; hex && k < v->size(); ++k)
            hex = isxdigit((unsigned char)(*v)[k]);
        if (!hex)
            return fail(err, "InvalidParameterValue", "BGCOLOR=" + *v + " (want 0xRRGGBB)");
        // Six hexadecimal digits are at most 0xFFFFFF and fit an int. 0xC800A0 is kept as one
        // number, which ZW_Background splits by shifts into red 200, green 0 and blue 160.
        picture->bgcolor = (int)strtol(v->c_str() + 2, nullptr, 16);
    }
    // From here the caller can draw an error picture, so a later refusal, such as an unknown
    // layer, is answered in the form the client asked for.
    picture->exceptions = asked;
    return 0;
}

int ZW_ReadMapRequest(const ZW_Params &params, long long maxPixels, ZW_MapRequest *map,
                      ZW_Error *err) {
    if (ZW_ReadPicture(params, maxPixels, &map->picture, err) < 0)
        return -1;

    const std::string *layers = ZW_Param(params, "layers");
    if (!layers || layers->empty())
        return fail(err, "LayerNotDefined", "LAYERS is required");
    // Order and repeats are kept, since the layers are drawn in this order. Empty names are kept
    // as well, so "land,,grid" is refused for a layer named "".
    map->layers = splitAtCommas(*layers);
    for (const std::string &name : map->layers)
        if (!ZW_IsLayer(name))
            return fail(err, "LayerNotDefined", "no layer named \"" + name + "\"");

    // STYLES is required by the standard but left out by some clients: the default styles.
    if (const std::string *styles = ZW_Param(params, "styles"); styles && !styles->empty()) {
        // Empty entries count as default styles: for LAYERS=land,grid the value "," splits into
        // two empty styles and passes, while "default" alone is one style for two layers and is
        // refused.
        std::vector<std::string> each = splitAtCommas(*styles);
        if (each.size() != map->layers.size())
            return fail(err, "StyleNotDefined",
                        "STYLES=" + *styles + " names " + std::to_string(each.size()) +
                            " styles for " + std::to_string(map->layers.size()) + " layers");
        for (const std::string &style : each)
            if (!style.empty() && style != "default")
                return fail(err, "StyleNotDefined",
                            "no style named \"" + style + "\" (each layer has only its default)");
    }

    const std::string *crs = ZW_Param(params, "crs");
    if (!crs || crs->empty())
        return fail(err, "InvalidCRS", "CRS is required (CRS:84, EPSG:4326 or AUTO2:42003,...)");
    // Has to come before readBbox, which takes the axis order and the scale factor from the CRS
    // stored here.
    if (readCrs(*crs, map, err) < 0)
        return -1;

    const std::string *bbox = ZW_Param(params, "bbox");
    if (!bbox || bbox->empty())
        return fail(err, "MissingParameterValue", "BBOX is required");
    if (readBbox(*bbox, map, err) < 0)
        return -1;

    // TIME and COLLECTION are only copied, not interpreted, so a malformed value does not fail in
    // this function. The given flags keep an empty value apart from a parameter that was not sent.
    if (const std::string *v = ZW_Param(params, "time")) {
        map->time = *v;
        map->timeGiven = true;
    }
    if (const std::string *v = ZW_Param(params, "collection")) {
        map->collection = *v;
        map->collectionGiven = true;
    }
    return 0;
}

// Returns -1 so that a reader can fill the error and leave in one statement.
static int fail(ZW_Error *err, const char *code, const std::string &text) {
    err->code = code;
    err->text = text;
    return -1;
}

static bool sameText(const std::string &a, const char *b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// A whole decimal number, read whole.
static bool readWhole(const std::string &text, long long *v) {
    // strtoll would skip leading blanks; requiring a digit or sign first refuses " 5".
    if (text.empty() || !(isdigit((unsigned char)text[0]) || text[0] == '+' || text[0] == '-'))
        return false;
    char *end;
    // strtoll reports overflow through errno but does not clear it on success, so a stale ERANGE
    // would refuse a good number.
    errno = 0;
    *v = strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno != ERANGE;
}

// A decimal number as XML Schema writes a double (digits, a point, an exponent), read whole and
// finite: "inf", "nan" and hexadecimal numbers are not numbers here.
static bool readReal(const std::string &text, double *v) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!isdigit((unsigned char)c) && !strchr("+-.eE", c))
            return false;
    char *end;
    *v = strtod(text.c_str(), &end);
    // The character test lets "1-2" through, but strtod stops at the minus, so the end test
    // refuses it. "1e999" overflows to infinity and fails isfinite.
    return end != text.c_str() && *end == '\0' && isfinite(*v);
}

// Keeps empty parts, so the count is always the number of commas plus one: "a,,b" gives three
// parts, and the empty text gives one empty part. The callers' checks on the number of parts rely
// on this.
static std::vector<std::string> splitAtCommas(const std::string &text) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        parts.push_back(text.substr(at, comma == text.npos ? text.npos : comma - at));
        if (comma == text.npos)
            return parts;
        at = comma + 1;
    }
}

static int readCrs(const std::string &text, ZW_MapRequest *map, ZW_Error *err) {
    if (sameText(text, "CRS:84")) {
        map->crs = ZW_CRS84;
        return 0;
    }
    if (sameText(text, "EPSG:4326")) {
        map->crs = ZW_EPSG4326;
        return 0;
    }
    std::vector<std::string> parts = splitAtCommas(text);
    // The identifier and its three numbers make four parts: "AUTO2:42003,1000,10,50" has factor
    // 1000 and its centre at longitude 10, latitude 50. The map is written only after all three
    // numbers pass.
    if (parts.size() == 4 &&
        (sameText(parts[0], "AUTO2:42003") || sameText(parts[0], "AUTO:42003"))) {
        double factor, lon0, lat0;
        if (!readReal(parts[1], &factor) || !(factor > 0) || !readReal(parts[2], &lon0) ||
            !readReal(parts[3], &lat0) || lon0 < -180 || lon0 > 180 || lat0 < -90 || lat0 > 90)
            return fail(err, "InvalidCRS",
                        "CRS=" + text +
                            " (want AUTO2:42003,factor,lon0,lat0: a factor above 0, the centre's "
                            "longitude within 180 and latitude within 90 degrees)");
        map->crs = ZW_AUTO_ORTHO;
        map->factor = factor;
        map->lon0 = lon0;
        map->lat0 = lat0;
        return 0;
    }
    return fail(err, "InvalidCRS",
                "CRS=" + text +
                    " is not offered (CRS:84, EPSG:4326, AUTO2:42003,factor,lon0,lat0)");
}

static int readBbox(const std::string &text, ZW_MapRequest *map, ZW_Error *err) {
    std::vector<std::string> parts = splitAtCommas(text);
    bool read = parts.size() == 4;
    for (size_t k = 0; read && k < 4; ++k)
        read = readReal(parts[k], &map->bbox[k]);
    const double *b = map->bbox;
    // When reading stopped early, the first test ends the condition before the unread corners are
    // compared. The comparisons are strict, so a box of no width or height is refused.
    if (!read || !(b[0] < b[2]) || !(b[1] < b[3]))
        return fail(err, "InvalidParameterValue",
                    "BBOX=" + text + " (want minx,miny,maxx,maxy with min below max)");
    // The factor scales the box to metres: with factor 1000, "-2,-1,2,1" becomes west -2000, south
    // -1000, east 2000, north 1000. The degree limits below do not apply to it.
    if (map->crs == ZW_AUTO_ORTHO) {
        map->west = b[0] * map->factor;
        map->south = b[1] * map->factor;
        map->east = b[2] * map->factor;
        map->north = b[3] * map->factor;
        return 0;
    }
    // EPSG:4326 puts latitude first: "40,-10,60,20" is south 40, west -10, north 60, east 20. A
    // whole-world box written longitude first, "-180,-90,180,90", gives south -180 and is refused
    // below. Longitudes may run past 180, so in CRS:84 a box from 170 to 190 is accepted and
    // crosses that meridian.
    bool latFirst = map->crs == ZW_EPSG4326;
    map->west = latFirst ? b[1] : b[0];
    map->south = latFirst ? b[0] : b[1];
    map->east = latFirst ? b[3] : b[2];
    map->north = latFirst ? b[2] : b[3];
    // A longitude window of more than one turn would draw the world more than once across it.
    if (map->south < -90 || map->north > 90 || map->east - map->west > 360 || map->west < -540 ||
        map->east > 540)
        return fail(err, "InvalidParameterValue",
                    "BBOX=" + text +
                        std::string(latFirst ? " (in EPSG:4326 latitude first"
                                             : " (in CRS:84 longitude first") +
                        ": latitudes within 90 degrees, longitudes within one turn)");
    return 0;
}
