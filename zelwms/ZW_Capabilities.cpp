// zelwms's capabilities document, written from the table of layers. No state.
#include "ZW_Capabilities.h"

#include "ZW_Answer.h"

#include "QV.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

// The layers in the order listed; a client draws them bottom first in this order, so the land
// fill, which paints every pixel, comes first.
static const struct {
    // These texts go into the XML as they stand, without ZW_XmlText, so they must not hold & or <.
    // The name "granules" is also compared in ZW_Capabilities, so renaming that row would cost it
    // its own box and time dimension.
    const char *name, *title, *abstract;
    // Written as the 1 or 0 of the layer's attributes: opaque tells a client that the layer hides
    // what is drawn below it, queryable that GetFeatureInfo takes it.
    bool opaque, queryable;
} layers[] = {
    {"land", "Land and sea",
     "The land and the sea filled (lakes as sea) and, on the globe, space around it; it paints "
     "every pixel, so it goes first.",
     true, false},
    {"coastlines", "Coastlines", "The shorelines of the continents and islands.", false, false},
    {"lakes_rivers", "Lakes and rivers", "The shores of lakes and the courses of rivers.", false,
     false},
    {"boundaries", "Boundaries", "National borders and internal borders.", false, false},
    {"grid", "Grid", "Parallels and meridians every 20 degrees; on the globe also its outline.",
     false, false},
    {"granules", "Granules",
     "The footprints of the catalogue's granules in the map's area; TIME (an instant or "
     "start/end) and COLLECTION (names separated by commas) narrow them.",
     false, true},
};

static std::string number(double v);
static std::string boxes(const double box[4]);

std::string ZW_OnlineResource(void) {
    std::string host = QV_Getenv("HTTP_HOST");
    if (host.empty()) {
        host = QV_Getenv("SERVER_NAME");
        std::string port = QV_Getenv("SERVER_PORT");
        // The port is added only to the fallback name, as a Host header already has it: port 8080
        // gives name:8080, port 80 the bare name.
        if (!port.empty() && port != "80" && port != "443")
            host += ":" + port;
    }
    // This default and the one for the script keep the URL absolute even when the program runs
    // outside a web server.
    if (host.empty())
        host = "localhost";
    const char *https = QV_Getenv("HTTPS");
    bool secure = strcasecmp(https, "on") == 0 || strcmp(https, "1") == 0;
    std::string script = QV_Getenv("SCRIPT_NAME");
    if (script.empty())
        script = "/cgi-bin/zelwms";
    // Returned as plain text; ZW_Capabilities does the XML escaping, so escaping it here as well
    // would double it.
    return (secure ? "https://" : "http://") + host + script;
}

std::string ZW_Capabilities(const std::string &onlineResource, long long maxPixels,
                            const double granulesBox[4], const std::string &timeDimension) {
    // Escaped once and then used in every link below. It carries request data, which must not end
    // the attribute early.
    std::string href = ZW_XmlText(onlineResource);
    // A side can be no longer than the whole pixel count, reached by a picture one pixel high, nor
    // than the largest side allowed, so the smaller is announced. A picture with both sides at
    // this value may still exceed maxPixels.
    std::string side = std::to_string(std::min(maxPixels, (long long)QV_PICTURE_MAX_SIDE));
    // Builds one operation's element, its formats in the order given. The Get address ends in ?
    // because WMS clients append their parameters directly to it; the Post address is used as it
    // is.
    auto operation = [&](const char *name, std::initializer_list<const char *> formats) {
        std::string x = std::string("      <") + name + ">\n";
        for (const char *f : formats)
            x += std::string("        <Format>") + f + "</Format>\n";
        x += "        <DCPType>\n          <HTTP>\n"
             "            <Get><OnlineResource xlink:type=\"simple\" xlink:href=\"" +
             href +
             "?\"/></Get>\n"
             "            <Post><OnlineResource xlink:type=\"simple\" xlink:href=\"" +
             href + "\"/></Post>\n          </HTTP>\n        </DCPType>\n      </" + name + ">\n";
        return x;
    };
    // West, south, east, north, the order boxes expects and granulesBox must have too.
    static const double world[4] = {-180, -90, 180, 90};
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<WMS_Capabilities version=\"1.3.0\" xmlns=\"http://www.opengis.net/wms\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.opengis.net/wms "
        "http://schemas.opengis.net/wms/1.3.0/capabilities_1_3_0.xsd\">\n"
        "  <Service>\n"
        "    <Name>WMS</Name>\n"
        "    <Title>zelmaps</Title>\n"
        "    <Abstract>The world map of zelmaps (coastlines, lakes and rivers, boundaries, grid, "
        "land and sea) and the footprints of its catalogue's granules.</Abstract>\n"
        "    <OnlineResource xlink:type=\"simple\" xlink:href=\"" +
        href +
        "\"/>\n"
        "    <Fees>none</Fees>\n"
        "    <AccessConstraints>none</AccessConstraints>\n"
        "    <MaxWidth>" +
        side + "</MaxWidth>\n    <MaxHeight>" + side +
        "</MaxHeight>\n"
        "  </Service>\n"
        "  <Capability>\n"
        "    <Request>\n" +
        operation("GetCapabilities", {"text/xml"}) +
        operation("GetMap", {"image/png", "image/gif"}) +
        operation("GetFeatureInfo", {"application/geo+json", "application/json", "text/html"}) +
        "    </Request>\n"
        "    <Exception>\n      <Format>XML</Format>\n      <Format>INIMAGE</Format>\n"
        "      <Format>BLANK</Format>\n    </Exception>\n"
        "    <Layer>\n"
        "      <Title>zelmaps</Title>\n"
        "      <CRS>CRS:84</CRS>\n      <CRS>EPSG:4326</CRS>\n      <CRS>AUTO2:42003</CRS>\n" +
        boxes(world);
    for (const auto &l : layers) {
        doc += std::string("      <Layer queryable=\"") + (l.queryable ? "1" : "0") +
               "\" opaque=\"" + (l.opaque ? "1" : "0") + "\">\n        <Name>" + l.name +
               "</Name>\n        <Title>" + l.title + "</Title>\n        <Abstract>" + l.abstract +
               "</Abstract>\n";
        bool granules = strcmp(l.name, "granules") == 0;
        // The loop below steps from line start to line start and ends only because boxes ends its
        // text with a newline: the last find then gives the final index, and one more is the size.
        // Without that newline find would give npos, at would wrap to 0 and the loop would start
        // over.
        std::string inner = boxes(granules ? granulesBox : world);
        // Indented one level deeper than the root layer's.
        for (size_t at = 0; at < inner.size(); at = inner.find('\n', at) + 1)
            inner.insert(at, "  ");
        doc += inner;
        // Inserted unescaped, so the caller must pass a complete XML element, or an empty text to
        // leave it out.
        if (granules && !timeDimension.empty())
            doc += "        " + timeDimension + "\n";
        doc += "      </Layer>\n";
    }
    doc += "    </Layer>\n  </Capability>\n</WMS_Capabilities>\n";
    return doc;
}

// The shortest text that reads back as v, whole degrees without a fraction or an exponent.
static std::string number(double v) {
    char buf[32];
    // Whole values are taken apart first because %g would shorten them to exponents: -180 would
    // come out as -1.8e+02, which reads back equal at two digits.
    if (v == (double)(long long)v && v > -1e15 && v < 1e15)
        return std::to_string((long long)v);
    // Tries one more significant digit each time until the text reads back equal: 0.1 stops at one
    // digit, 12.5 at three. 17 digits are enough for any finite double, so the last try is exact.
    for (int digits = 1; digits <= 17; ++digits) {
        snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

// The geographic box and one BoundingBox per CRS that has one (AUTO2's depend on the centre),
// each in its own axis order: CRS:84 longitude first, EPSG:4326 latitude first.
static std::string boxes(const double box[4]) {
    // For the box -180, -90, 180, 90 the CRS:84 element has minx -180 and miny -90, while the
    // EPSG:4326 one has minx -90 and miny -180. The closing newline is needed by the indenting
    // loop in ZW_Capabilities.
    std::string w = number(box[0]), s = number(box[1]), e = number(box[2]), n = number(box[3]);
    return "      <EX_GeographicBoundingBox>\n"
           "        <westBoundLongitude>" +
           w + "</westBoundLongitude>\n        <eastBoundLongitude>" + e +
           "</eastBoundLongitude>\n        <southBoundLatitude>" + s +
           "</southBoundLatitude>\n        <northBoundLatitude>" + n +
           "</northBoundLatitude>\n      </EX_GeographicBoundingBox>\n"
           "      <BoundingBox CRS=\"CRS:84\" minx=\"" +
           w + "\" miny=\"" + s + "\" maxx=\"" + e + "\" maxy=\"" + n +
           "\"/>\n      <BoundingBox CRS=\"EPSG:4326\" minx=\"" + s + "\" miny=\"" + w +
           "\" maxx=\"" + n + "\" maxy=\"" + e + "\"/>\n";
}
