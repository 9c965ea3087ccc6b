// zelwms run as a web server runs it: the capabilities document parsed (layers, CRSs, the
// bounding boxes in each CRS's axis order, the granules' time dimension), the exception codes of
// bad requests, the three exception formats, GetMap's sizes, formats, transparency and
// background decoded, the two geographic CRSs' axis orders, the orthographic globe's units, the
// picture limit, the keeping headers, and a broken installation's report.
#include "cgi_runner.h"
#include "gif_check.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two granules of two collections in one day, the second across 180 degrees.
const char *kCsv = "id,collection,start,end,footprint\n"
                   "atlantic,tiles,2025-01-03T00:00:00Z,2025-01-03T06:00:00Z,box -40 20 -30 30\n"
                   "pacific,ocean,2025-01-03T01:00:00Z,2025-01-04T11:00:00Z,box 160 -5 -170 5\n";

// Ends in "&" so that a test appends its own parameters directly. Because the first of two equal
// names counts, nothing added after it can replace VERSION, REQUEST or STYLES; a test that wants
// another value puts its pair in front or writes the query out in full.
const std::string kBase = "SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&STYLES=&";

// An XML document and XPath over it with the prefixes wms, ogc and xlink.
class Xml {
  public:
    // Parses without the recover option, so malformed text gives no document at all instead of a
    // repaired one, and a test sees bad escaping or a cut-off answer as a failure. NONET keeps the
    // parser from fetching anything over the network. The tree holds its own copies, so text may
    // be a temporary.
    explicit Xml(const std::string &text)
        : doc_(xmlReadMemory(text.data(), (int)text.size(), "answer.xml", nullptr, XML_PARSE_NONET),
               xmlFreeDoc) {
        // ctx_ stays null here, and eval() relies on that to tell that there is nothing to search.
        if (!doc_)
            return;
        ctx_.reset(xmlXPathNewContext(doc_.get()));
        // XPath 1.0 has no default namespace: a bare name such as Layer matches only elements in
        // no namespace. The answers' elements are therefore reachable only through prefixes bound
        // here, whatever prefixes the document itself uses.
        xmlXPathRegisterNs(ctx_.get(), BAD_CAST "wms", BAD_CAST "http://www.opengis.net/wms");
        xmlXPathRegisterNs(ctx_.get(), BAD_CAST "ogc", BAD_CAST "http://www.opengis.net/ogc");
        xmlXPathRegisterNs(ctx_.get(), BAD_CAST "xlink", BAD_CAST "http://www.w3.org/1999/xlink");
    }
    bool valid() const { return doc_ != nullptr; }
    // The string value of an XPath expression ("string(...)", "count(...)").
    std::string eval(const std::string &path) const {
        // The failures come back as text in angle brackets, not as an empty string. An empty
        // string is a real result (a missing node gives one), whereas these can equal no value a
        // test expects and show up legibly in its message.
        if (!ctx_)
            return "<no document>";
        xmlXPathObjectPtr o = xmlXPathEvalExpression(BAD_CAST path.c_str(), ctx_.get());
        if (!o)
            return "<bad path>";
        // The cast allocates a new string apart from the result object, so both have to be freed,
        // and the copy into out must come before xmlFree. A count is turned into plain digits: six
        // layers give "6".
        xmlChar *s = xmlXPathCastToString(o);
        std::string out = (const char *)s;
        xmlFree(s);
        xmlXPathFreeObject(o);
        return out;
    }

  private:
    // A function object and not a function pointer as the deleter, so that ctx_ can be
    // default-constructed empty and filled later by reset(). With a function pointer the
    // constructor would have to name the deleter, as it does for doc_.
    struct CtxFree {
        void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
    };
    // The order of these two members matters: they are destroyed in reverse, so the context, which
    // points into the document, goes before the document does.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
    std::unique_ptr<xmlXPathContext, CtxFree> ctx_;
};

// The header line named name (with its colon), without the line end; empty when missing.
std::string headerLine(const CgiAnswer &a, const std::string &name) {
    // The search is case-sensitive and takes the first match anywhere in the header, also inside a
    // longer name: "Type" would find the end of "Content-Type:". Pass the full header name.
    size_t at = a.header.find(name + ":");
    if (at == std::string::npos)
        return "";
    // On a last line without a line end find() gives npos; the length is then far too large and
    // substr cuts it at the end of the header.
    return a.header.substr(at, a.header.find('\n', at) - at);
}

// gd takes a non-const pointer but only reads the bytes. Data that is no PNG gives a null image,
// which callers must test before they ask for its size or pixels.
GdImage decodePng(const std::string &bytes) {
    return GdImage(gdImageCreateFromPngPtr((int)bytes.size(), (void *)bytes.data()));
}

// The picture of an answer in either format, or null.
GdImage decoded(const CgiAnswer &a) {
    // The declared type picks the decoder, so a GIF sent as image/png fails to decode. Anything
    // not declared as PNG, an XML report included, is tried as a GIF.
    if (a.header.find("Content-Type: image/png") != std::string::npos)
        return decodePng(a.body);
    return decodeGif(a.body);
}

// How many pixels of two answers' pictures differ in colour; -1 when either is no picture or
// their sizes differ.
long differingPixels(const CgiAnswer &a, const CgiAnswer &b) {
    // The -1 makes a missing picture fail a test for exactly 0 as well as one for more than 0, so
    // callers using those need no separate check that both answers are pictures.
    GdImage p = decoded(a), q = decoded(b);
    // The null checks come first because the size macros read through the pointer.
    if (!p || !q || gdImageSX(p.get()) != gdImageSX(q.get()) ||
        gdImageSY(p.get()) != gdImageSY(q.get()))
        return -1;
    long n = 0;
    // Colours are compared, not palette indexes, so two pictures whose palettes are ordered
    // differently still count as the same.
    for (int y = 0; y < gdImageSY(p.get()); ++y)
        for (int x = 0; x < gdImageSX(p.get()); ++x)
            n += !(pixelRgb(p.get(), x, y) == pixelRgb(q.get(), x, y));
    return n;
}

// How many pixels of an answer's picture are not of colour c; -1 when it is no picture.
long pixelsOtherThan(const CgiAnswer &a, Rgb c) {
    // Called with the background colour this counts what was drawn, which is how the tests make
    // sure that two equal pictures are not merely two blank ones.
    GdImage p = decoded(a);
    if (!p)
        return -1;
    long n = 0;
    for (int y = 0; y < gdImageSY(p.get()); ++y)
        for (int x = 0; x < gdImageSX(p.get()); ++x)
            n += !(pixelRgb(p.get(), x, y) == c);
    return n;
}

// The test framework makes a new fixture object for each test, so each has its own root with its
// own setup, tiles and catalogue. A test may therefore rewrite the setup or delete files without
// disturbing the others.
class ZelWms : public ::testing::Test {
  protected:
    TempRoot root;
    void SetUp() override {
        setup("MaxPixels 1000000\n");
        // A coastline square between 20 and 40 degrees north and east, inside one tile.
        WdbtileWriter w;
        // The fifth point repeats the first to close the square, whose sides lie at 22 and 38
        // degrees. It is symmetric in latitude and longitude, so tests of axis order have to get
        // their asymmetry from the box they ask for.
        w.polyline(0, {{22, 22, 1}, {22, 38, 1}, {38, 38, 1}, {38, 22, 1}, {22, 22, 0}});
        ASSERT_TRUE(w.write(root.at("data/WDBTILE")));
        root.writeFile("in.csv", kCsv);
        // The output path is the one setup() names as CatalogueFile; the two must stay the same or
        // zelwms would look for a catalogue that was never made. Only standard output is
        // discarded, so the tool's error messages still reach the test log.
        std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                          " --import " + root.at("in.csv") + " > /dev/null";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its catalogue.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Writes the two lines the service needs to find its data, then extra, which must bring its
    // own line end. A test can call it again to change the limit, since each get() starts the
    // program anew and reads the setup afresh.
    void setup(const std::string &extra) {
        root.writeStandardSetup("VornaDistribDir " + root.at("data") + "\nCatalogueFile " +
                                root.at("data/catalogue.sqlite") + "\n" + extra);
    }
    CgiAnswer get(const std::string &query,
                  const std::vector<std::pair<std::string, std::string>> &extraEnv = {}) const {
        CgiRequest r = getRequest(query);
        r.env.push_back({"HTTP_HOST", "example.org:8080"});
        r.env.push_back({"SCRIPT_NAME", "/cgi-bin/zelwms"});
        for (const auto &e : extraEnv)
            r.env.push_back(e);
        return runCgi(ZELWMS_BIN, root, r);
    }
    // The exception code of a report answer, "<none>" for a report without one, or what the
    // answer is instead.
    static std::string reportCode(const CgiAnswer &a) {
        // The type is checked before parsing, so that a picture where a report was expected is
        // named by its header instead of failing as broken XML.
        if (a.header.find("Content-Type: text/xml") == std::string::npos)
            return "<not a report: " + a.header + ">";
        // A body that does not parse needs no check of its own: eval() then gives "<no document>",
        // which is not "1", and the answer is called a bad report.
        Xml x(a.body);
        if (x.eval("count(/ogc:ServiceExceptionReport[@version='1.3.0']/ogc:ServiceException)") !=
            "1")
            return "<bad report: " + a.body + ">";
        std::string code = x.eval("string(//ogc:ServiceException/@code)");
        return code.empty() ? "<none>" : code;
    }
};

// The request has lower-case names and no VERSION, so it also shows that capabilities can be had
// without naming a version.
TEST_F(ZelWms, CapabilitiesDescribeTheServiceLayersAndBoxes) {
    CgiAnswer a = get("service=WMS&request=GetCapabilities");
    ASSERT_EQ(a.status, 0) << a.err;
    // The line end in the searched text means that nothing, such as a charset, may follow the
    // type.
    EXPECT_NE(a.header.find("Content-Type: text/xml\n"), std::string::npos) << a.header;
    EXPECT_EQ(headerLine(a, "Access-Control-Allow-Origin"), "Access-Control-Allow-Origin: *");
    EXPECT_EQ(headerLine(a, "Cache-Control"), "Cache-Control: no-store");
    Xml x(a.body);
    ASSERT_TRUE(x.valid()) << a.body;
    // The version stands in the root step, so every path built on caps or cap finds nothing if the
    // document declares another version.
    const std::string caps = "/wms:WMS_Capabilities[@version='1.3.0']";
    const std::string cap = caps + "/wms:Capability";
    struct Case {
        // Counts are compared as text too. In the paths a test like [wms:Format='XML'] holds if
        // any child of that name has the value, so several in a row ask for all of the values in
        // any order, and a count of 1 says that one element has them all. The fives are the six
        // named layers less granules.
        std::string path, want;
    } cases[] = {
        {"string(" + caps + "/wms:Service/wms:Name)", "WMS"},
        {"string(" + caps + "/wms:Service/wms:OnlineResource/@xlink:href)",
         "http://example.org:8080/cgi-bin/zelwms"},
        {"string(" + caps + "/wms:Service/wms:MaxWidth)", "65535"},
        {"string(" + caps + "/wms:Service/wms:MaxHeight)", "65535"},
        {"string(" + cap +
             "/wms:Request/wms:GetMap/wms:DCPType/wms:HTTP/wms:Get/"
             "wms:OnlineResource/@xlink:href)",
         "http://example.org:8080/cgi-bin/zelwms?"},
        {"count(" + cap + "/wms:Request/wms:GetMap/wms:Format)", "2"},
        {"count(" + cap +
             "/wms:Request/wms:GetMap[wms:Format='image/png'][wms:Format='image/gif'])",
         "1"},
        {"count(" + cap +
             "/wms:Request/wms:GetFeatureInfo[wms:Format='application/geo+json']"
             "[wms:Format='application/json'][wms:Format='text/html'])",
         "1"},
        {"count(" + cap + "/wms:Request/wms:GetCapabilities[wms:Format='text/xml'])", "1"},
        {"count(" + cap +
             "/wms:Exception[wms:Format='XML'][wms:Format='INIMAGE']"
             "[wms:Format='BLANK'])",
         "1"},
        // The CRSs, inherited by every named layer from the root layer.
        {"count(" + cap +
             "/wms:Layer[wms:CRS='CRS:84'][wms:CRS='EPSG:4326']"
             "[wms:CRS='AUTO2:42003'])",
         "1"},
        {"count(" + cap + "/wms:Layer/wms:Layer)", "6"},
        {"count(" + cap + "/wms:Layer/wms:Layer[@queryable='1'])", "1"},
        {"string(" + cap + "/wms:Layer/wms:Layer[@queryable='1']/wms:Name)", "granules"},
        // Every base layer covers the world: longitude first in CRS:84, latitude first in
        // EPSG:4326.
        {"count(" + cap +
             "/wms:Layer/wms:Layer[wms:BoundingBox[@CRS='CRS:84'][@minx='-180']"
             "[@miny='-90'][@maxx='180'][@maxy='90']])",
         "5"},
        {"count(" + cap +
             "/wms:Layer/wms:Layer[wms:BoundingBox[@CRS='EPSG:4326'][@minx='-90']"
             "[@miny='-180'][@maxx='90'][@maxy='180']])",
         "5"},
        {"count(" + cap +
             "/wms:Layer/wms:Layer/wms:EX_GeographicBoundingBox"
             "[wms:westBoundLongitude='-180'][wms:southBoundLatitude='-90'])",
         "5"},
        // The granules reach from 40 degrees west across 180 degrees: the whole round of
        // longitudes, and the latitudes their footprints reach.
        {"string(//wms:Layer[wms:Name='granules']/wms:BoundingBox[@CRS='EPSG:4326']/@minx)", "-5"},
        {"string(//wms:Layer[wms:Name='granules']/wms:BoundingBox[@CRS='EPSG:4326']/@maxx)", "30"},
        {"string(//wms:Layer[wms:Name='granules']/wms:Dimension[@name='time']/@units)", "ISO8601"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(x.eval(c.path), c.want) << c.path;
    // XPath positions start at 1. The names are joined in document order, so the comparison checks
    // the order of the layers as well as their presence.
    std::string names;
    for (int k = 1; k <= 6; ++k)
        names +=
            x.eval("string(" + cap + "/wms:Layer/wms:Layer[" + std::to_string(k) + "]/wms:Name)") +
            " ";
    EXPECT_EQ(names, "land coastlines lakes_rivers boundaries grid granules ");
    // The interval runs from the earliest start in the catalogue, the atlantic granule's, to the
    // latest end, the pacific one's on the next day. Only its presence is asked for, so other text
    // may stand beside it.
    std::string time = x.eval("string(//wms:Layer[wms:Name='granules']/wms:Dimension)");
    EXPECT_NE(time.find("2025-01-03T00:00:00Z/2025-01-04T11:00:00Z"), std::string::npos) << time;
}

// A side can be no longer than the whole picture's pixel count, since the other side is at least
// 1. With MaxPixels 40000 that is the tighter bound; with the usual 1000000 the 65535 seen in the
// test above is.
TEST_F(ZelWms, TheCapabilitiesMaxSidesFollowThePictureLimit) {
    setup("MaxPixels 40000\n");
    Xml x(get("SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1").body);
    EXPECT_EQ(x.eval("string(//wms:Service/wms:MaxWidth)"), "40000");
    // A client asking for 1.1.1 is offered 1.3.0 and not refused. GetMap differs: there the same
    // version is an error, as the next test shows.
    EXPECT_EQ(x.eval("string(/wms:WMS_Capabilities/@version)"), "1.3.0");
}

TEST_F(ZelWms, BadRequestsGiveTheirExceptionCodes) {
    // A good map request but for what is put in front of it (the first of two pairs counts).
    const std::string map = "LAYERS=coastlines&CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=64&"
                            "HEIGHT=32&FORMAT=image/png&" +
                            kBase;
    // Coastlines and granules are both on this map, which separates two errors: coastlines is on
    // it but cannot be queried, while lakes_rivers is a real layer of the service but not on this
    // map. With a width of 64 the columns run from 0 to 63, so I=64 is just outside.
    const std::string info = "SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&STYLES=&"
                             "LAYERS=coastlines,granules&CRS=CRS:84&BBOX=-180,-90,180,90&"
                             "WIDTH=64&HEIGHT=32&INFO_FORMAT=application/json";
    // Most cases spoil one thing in an otherwise good request, so the code shows which check
    // refused it. A style list of "," holds two empty styles for one layer, and 0xFFFFF is one hex
    // digit short of a colour.
    struct Case {
        std::string query, code;
    } cases[] = {
        {"SERVICE=WMS&REQUEST=GetLegendGraphic&VERSION=1.3.0", "OperationNotSupported"},
        {"SERVICE=WMS&VERSION=1.3.0", "MissingParameterValue"},
        {"REQUEST=GetCapabilities", "MissingParameterValue"},
        {"SERVICE=WFS&REQUEST=GetCapabilities", "InvalidParameterValue"},
        {"SERVICE=WMS&REQUEST=GetMap&LAYERS=coastlines", "MissingParameterValue"},
        {"VERSION=1.1.1&" + map, "InvalidParameterValue"},
        {kBase + "LAYERS=coastlines&CRS=EPSG:3857&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&FORMAT=image/png",
         "InvalidCRS"},
        {kBase + "LAYERS=coastlines&CRS=AUTO2:42003,1,200,0&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&"
                 "FORMAT=image/png",
         "InvalidCRS"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&FORMAT=image/jpeg",
         "InvalidFormat"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8", "InvalidFormat"},
        {kBase + "LAYERS=coastlines,roads&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&"
                 "FORMAT=image/png",
         "LayerNotDefined"},
        {"SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&STYLES=&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&"
         "HEIGHT=8&FORMAT=image/png",
         "LayerNotDefined"},
        {"STYLES=bold&" + map, "StyleNotDefined"},
        {"SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&STYLES=,&LAYERS=coastlines&CRS=CRS:84&"
         "BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&FORMAT=image/png",
         "StyleNotDefined"},
        // The map's own parameters.
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1&WIDTH=8&HEIGHT=8&FORMAT=image/png",
         "InvalidParameterValue"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=1,0,0,1&WIDTH=8&HEIGHT=8&FORMAT=image/png",
         "InvalidParameterValue"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,nan,1&WIDTH=8&HEIGHT=8&FORMAT=image/png",
         "InvalidParameterValue"},
        // Latitude first in EPSG:4326: 180 is no latitude.
        {kBase + "LAYERS=coastlines&CRS=EPSG:4326&BBOX=-180,-90,180,90&WIDTH=8&HEIGHT=8&"
                 "FORMAT=image/png",
         "InvalidParameterValue"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=0&HEIGHT=8&FORMAT=image/png",
         "InvalidParameterValue"},
        {kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8.5&HEIGHT=8&FORMAT=image/png",
         "InvalidParameterValue"},
        {"TRANSPARENT=maybe&" + map, "InvalidParameterValue"},
        {"BGCOLOR=red&" + map, "InvalidParameterValue"},
        {"BGCOLOR=0xFFFFF&" + map, "InvalidParameterValue"},
        {"EXCEPTIONS=JSON&" + map, "InvalidParameterValue"},
        // The granules' dimension.
        {kBase + "LAYERS=granules&CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=64&HEIGHT=32&"
                 "FORMAT=image/png&TIME=yesterday",
         "InvalidDimensionValue"},
        // GetFeatureInfo.
        {info + "&QUERY_LAYERS=coastlines&I=1&J=1", "LayerNotQueryable"},
        {info + "&QUERY_LAYERS=lakes_rivers&I=1&J=1", "LayerNotDefined"},
        {info + "&QUERY_LAYERS=granules&I=64&J=1", "InvalidPoint"},
        {info + "&QUERY_LAYERS=granules&I=1&J=-1", "InvalidPoint"},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(c.query);
        // A client's mistake is a normal end of the program; a failure of the installation ends
        // with a non-zero status instead.
        EXPECT_EQ(a.status, 0) << c.query;
        EXPECT_EQ(reportCode(a), c.code) << c.query << "\n" << a.body;
        EXPECT_EQ(headerLine(a, "Cache-Control"), "Cache-Control: no-store") << c.query;
        EXPECT_EQ(headerLine(a, "Access-Control-Allow-Origin"), "Access-Control-Allow-Origin: *");
    }
}

TEST_F(ZelWms, NamesAreReadWithoutRegardToCaseAndValuesDecoded) {
    CgiAnswer plain = get(kBase + "LAYERS=coastlines,grid&CRS=CRS:84&BBOX=-180,-90,180,90&"
                                  "WIDTH=72&HEIGHT=36&FORMAT=image/png");
    // %2C, %3A and %2F are the comma, colon and slash. The comma between the layers is encoded as
    // well, so values have to be decoded before lists are split. kBase is not used because it
    // spells the names in capitals.
    CgiAnswer mixed =
        get("service=WMS&Version=1.3.0&request=GetMap&styles=&layers=coastlines%2Cgrid&"
            "crs=CRS%3A84&bBoX=-180%2C-90%2C180%2C90&width=72&height=36&"
            "format=image%2Fpng");
    ASSERT_EQ(mixed.status, 0);
    EXPECT_EQ(differingPixels(mixed, plain), 0);
    EXPECT_NE(decoded(plain), nullptr);
}

// The report carries the client's text safely: a layer name with markup in it.
TEST_F(ZelWms, TheReportEscapesWhatTheRequestSaid) {
    // The layer name decodes to <b>&" and so holds characters that XML must have escaped.
    CgiAnswer a = get(kBase + "LAYERS=%3Cb%3E%26%22&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&"
                              "FORMAT=image/png");
    Xml x(a.body);
    ASSERT_TRUE(x.valid()) << a.body;
    // Reading through XPath undoes the escaping, so the name must come back unchanged. Of the two
    // quotes at the end one belongs to the name and the other closes the message's own pair.
    // Markup left unescaped would have broken the parse above.
    EXPECT_EQ(x.eval("string(//ogc:ServiceException)"), "no layer named \"<b>&\"\"");
}

TEST_F(ZelWms, ExceptionsAreAnsweredAsAsked) {
    // Only the layer is wrong; size, format and background are good, so there is enough to make a
    // picture of the error.
    const std::string bad = kBase + "LAYERS=roads&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=120&HEIGHT=40&"
                                    "BGCOLOR=0x336699&";
    for (const char *format : {"image/png", "image/gif"}) {
        SCOPED_TRACE(format);
        CgiAnswer xml = get(bad + "FORMAT=" + format + "&EXCEPTIONS=XML");
        EXPECT_EQ(reportCode(xml), "LayerNotDefined");

        CgiAnswer blank = get(bad + "FORMAT=" + format + "&EXCEPTIONS=BLANK");
        CgiAnswer inimage = get(bad + "FORMAT=" + format + "&EXCEPTIONS=INIMAGE");
        for (const CgiAnswer *a : {&blank, &inimage}) {
            EXPECT_EQ(a->status, 0);
            EXPECT_NE(a->header.find(std::string("Content-Type: ") + format), std::string::npos)
                << a->header;
            EXPECT_EQ(headerLine(*a, "Cache-Control"), "Cache-Control: no-store");
        }
        GdImage b = decoded(blank), m = decoded(inimage);
        ASSERT_TRUE(b && m);
        ASSERT_EQ(gdImageSX(b.get()), 120);
        ASSERT_EQ(gdImageSY(m.get()), 40);
        // Both pictures must have the background asked for, 0x336699. BLANK may differ from it
        // nowhere; INIMAGE must differ where the message is written. The bound of 50 out of 4800
        // pixels asks for visible writing without depending on its wording or letter shapes.
        long blankOther = 0, written = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                blankOther += !(pixelRgb(b.get(), x, y) == Rgb{0x33, 0x66, 0x99});
                written += !(pixelRgb(m.get(), x, y) == Rgb{0x33, 0x66, 0x99});
            }
        EXPECT_EQ(blankOther, 0);
        EXPECT_GT(written, 50) << keepForInspection("zelwms-inimage", inimage.body);
    }
    // An error before the picture can be read is always the report.
    EXPECT_EQ(reportCode(get(kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=0,0,1,1&WIDTH=8&HEIGHT=8&"
                                     "FORMAT=image/jpeg&EXCEPTIONS=INIMAGE")),
              "InvalidFormat");
}

TEST_F(ZelWms, PicturesHaveTheirSizeFormatAndBackground) {
    struct Case {
        std::string extra;
        bool png;
        bool transparent;
        // The expected background in decimal: 0x102030 is 16, 32, 48. The mixed-case 0xA0b0C0 is
        // 160, 176, 192, which also shows that hex digits of either case are read. White is the
        // default.
        Rgb background;
    } cases[] = {
        {"FORMAT=image/png", true, false, {255, 255, 255}},
        {"FORMAT=image/gif", false, false, {255, 255, 255}},
        {"FORMAT=image/png&TRANSPARENT=TRUE", true, true, {255, 255, 255}},
        {"FORMAT=image/gif&TRANSPARENT=true", false, true, {255, 255, 255}},
        {"FORMAT=image/png&TRANSPARENT=FALSE&BGCOLOR=0x102030", true, false, {16, 32, 48}},
        {"FORMAT=image/gif&BGCOLOR=0xA0b0C0&TRANSPARENT=TRUE", false, true, {160, 176, 192}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        // Non-square pixels: 10 degrees of longitude in 100 pixels, 20 of latitude in 30.
        CgiAnswer a = get(kBase +
                          "LAYERS=coastlines&CRS=CRS:84&BBOX=30,10,40,30&WIDTH=100&"
                          "HEIGHT=30&" +
                          c.extra);
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_NE(a.header.find(c.png ? "Content-Type: image/png" : "Content-Type: image/gif"),
                  std::string::npos)
            << a.header;
        GdImage im = decoded(a);
        ASSERT_TRUE(im) << a.body;
        EXPECT_EQ(gdImageSX(im.get()), 100);
        EXPECT_EQ(gdImageSY(im.get()), 30);
        // The top left corner lies off the square's sides.
        EXPECT_EQ(pixelRgb(im.get(), 0, 0), c.background);
        // gd gives the transparent colour's index, or -1 when there is none. The corner is
        // background, so its index must be the transparent one. It is read straight from the
        // palette array, which only a palette picture has. The background keeps its RGB value even
        // when transparent.
        int t = gdImageGetTransparent(im.get());
        if (c.transparent) {
            ASSERT_GE(t, 0);
            EXPECT_EQ(gdImagePalettePixel(im.get(), 0, 0), t);
        } else {
            EXPECT_EQ(t, -1);
        }
        // The square's east side at 38 degrees crosses the picture from top to bottom.
        long drawn = 0;
        // At 10 pixels a degree the side at 38 east falls near column 80. It is in view from the
        // top edge at 30 north to its corner at 22 north: 8 degrees at 1.5 pixels each make 12
        // rows, the least asked for.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                drawn += !(pixelRgb(im.get(), x, y) == c.background);
        EXPECT_GE(drawn, 12) << keepForInspection("zelwms-map", a.body);
    }
}

TEST_F(ZelWms, EPSG4326AndCRS84OfOneBoxGiveOnePicture) {
    // Both strings name one box with the axes swapped. The second box is 30 degrees of longitude
    // by 35 of latitude in 90 by 70 pixels, so its scales differ, 3 and 2 pixels a degree, and a
    // mix-up of the axes cannot go unseen.
    struct Case {
        std::string crs84, epsg4326;
        int w, h;
    } cases[] = {
        {"-180,-90,180,90", "-90,-180,90,180", 360, 180},
        {"15,5,45,40", "5,15,40,45", 90, 70},
    };
    for (const Case &c : cases) {
        const std::string common =
            kBase + "LAYERS=grid,coastlines&FORMAT=image/png&WIDTH=" + std::to_string(c.w) +
            "&HEIGHT=" + std::to_string(c.h);
        CgiAnswer a = get(common + "&CRS=CRS:84&BBOX=" + c.crs84);
        CgiAnswer b = get(common + "&CRS=EPSG:4326&BBOX=" + c.epsg4326);
        // Swapped, the box would be another window: the pictures must differ from the true one.
        CgiAnswer swapped = get(common + "&CRS=CRS:84&BBOX=" + c.epsg4326);
        ASSERT_TRUE(decoded(a)) << a.body;
        // Without this, two empty pictures would pass as equal.
        EXPECT_GT(pixelsOtherThan(a, {255, 255, 255}), 0) << c.crs84;
        EXPECT_EQ(differingPixels(a, b), 0) << c.crs84;
        // A -1 passes here too, so a swapped box that is refused outright also counts as
        // different. In the first case the swapped latitudes would run from -180 to 180.
        EXPECT_NE(differingPixels(a, swapped), 0) << c.crs84;
    }
}

// Each layer is drawn over the ones before it: land, which paints every pixel, hides what comes
// before it and not what comes after.
TEST_F(ZelWms, LayersAreDrawnInTheOrderAsked) {
    auto map = [&](const std::string &layers) {
        return get(kBase +
                   "CRS=CRS:84&BBOX=10,10,50,50&WIDTH=80&HEIGHT=80&FORMAT=image/png&"
                   "LAYERS=" +
                   layers);
    };
    CgiAnswer land = map("land"), under = map("coastlines,land"), over = map("land,coastlines");
    ASSERT_TRUE(decoded(land)) << land.body;
    EXPECT_EQ(differingPixels(under, land), 0);
    // The box holds the whole square at 2 pixels a degree, so each 16-degree side is about 32
    // pixels long. More than 20 differing pixels is well under that outline and leaves room for
    // how lines are drawn.
    EXPECT_GT(differingPixels(over, land), 20);
}

// AUTO2's box is in units of factor metres: the same plane box in metres and in kilometres is one
// picture, and the centre moves the globe.
TEST_F(ZelWms, TheGlobesBoxIsInUnitsOfItsFactor) {
    // The globe's radius in metres. In the orthographic plane the disc reaches one radius from the
    // centre, so a box from -r to r frames the whole globe.
    const double r = 6371008.8;
    auto globe = [&](const std::string &crs, double scale) {
        char box[128];
        // Six decimals lose nothing in either unit: divided by 1000 the radius is 6371.0088. Four
        // such numbers with their commas take at most 63 characters, well within the buffer.
        snprintf(box, sizeof box, "%.6f,%.6f,%.6f,%.6f", -r / scale, -r / scale, r / scale,
                 r / scale);
        return get(kBase + "LAYERS=grid,coastlines&FORMAT=image/png&WIDTH=101&HEIGHT=101&CRS=" +
                   crs + "&BBOX=" + box);
    };
    CgiAnswer metres = globe("AUTO2:42003,1,30,30", 1);
    CgiAnswer km = globe("AUTO2:42003,1000,30,30", 1000);
    // The numbers after the factor are the centre's longitude and latitude. -150,-30 is the point
    // opposite 30,30, so the coastline square in view before is now on the far side of the globe.
    CgiAnswer elsewhere = globe("AUTO2:42003,1,-150,-30", 1);
    ASSERT_TRUE(decoded(metres)) << metres.body;
    EXPECT_GT(pixelsOtherThan(metres, {255, 255, 255}), 0);
    EXPECT_EQ(differingPixels(km, metres), 0);
    EXPECT_GT(differingPixels(elsewhere, metres), 0);
}

TEST_F(ZelWms, PicturesOverTheLimitAreRefusedUndrawn) {
    const std::string map = kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=-180,-90,180,90&"
                                    "FORMAT=image/png&EXCEPTIONS=INIMAGE";
    // 1000 by 1000 is exactly the limit and is still drawn; one more column is 1001000 pixels and
    // is not. 70000 by 1 is far below the limit but longer than the greatest side, 65535. The last
    // product, about 10 to the 22nd, does not fit 64 bits, so a limit checked by plain
    // multiplication could be passed by wrapping round.
    struct Case {
        std::string size;
        bool drawn;
    } cases[] = {
        {"WIDTH=1000&HEIGHT=1000", true},
        {"WIDTH=1001&HEIGHT=1000", false},
        {"WIDTH=70000&HEIGHT=1", false},
        {"WIDTH=99999999999&HEIGHT=99999999999", false},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(map + "&" + c.size);
        EXPECT_EQ(a.status, 0) << c.size;
        // Even INIMAGE: the picture that is too large is not made to say so.
        if (c.drawn)
            EXPECT_NE(a.header.find("Content-Type: image/png"), std::string::npos) << c.size;
        else
            EXPECT_EQ(reportCode(a), "InvalidParameterValue") << c.size;
    }
}

TEST_F(ZelWms, BaseMapsKeepUnderTheValidatorGranulesNever) {
    const std::string base = kBase + "CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=64&HEIGHT=32&"
                                     "FORMAT=image/png&LAYERS=";
    // The web server hands the validator over in the environment without quotes. The ETag puts
    // quotes round it, and the client sends that quoted form back in If-None-Match.
    const std::pair<std::string, std::string> validator{"ZEL_VALIDATOR", "zel-0123abcd"};
    CgiAnswer map = get(base + "coastlines", {validator});
    EXPECT_EQ(headerLine(map, "Cache-Control"), "Cache-Control: public, max-age=3600");
    EXPECT_EQ(headerLine(map, "ETag"), "ETag: \"zel-0123abcd\"");
    EXPECT_EQ(headerLine(map, "Access-Control-Allow-Origin"), "Access-Control-Allow-Origin: *");

    CgiAnswer again =
        get(base + "coastlines", {validator, {"HTTP_IF_NONE_MATCH", "\"zel-0123abcd\""}});
    // A CGI program tells the server its HTTP status through a Status header. A 304 carries no
    // body, as the client shows the picture it has kept.
    EXPECT_EQ(headerLine(again, "Status"), "Status: 304 Not Modified");
    EXPECT_TRUE(again.body.empty());
    CgiAnswer stale = get(base + "coastlines", {validator, {"HTTP_IF_NONE_MATCH", "\"zel-old\""}});
    EXPECT_NE(stale.header.find("Content-Type: image/png"), std::string::npos);

    // Without a validator from the server nothing is kept.
    EXPECT_EQ(headerLine(get(base + "coastlines"), "Cache-Control"), "Cache-Control: no-store");
    // The granules follow the catalogue, which changes without a new installation.
    CgiAnswer granules =
        get(base + "coastlines,granules", {validator, {"HTTP_IF_NONE_MATCH", "\"zel-0123abcd\""}});
    // The client's tag matches, yet the full picture is sent: one granules layer in the list is
    // enough to turn keeping off for the whole map.
    EXPECT_NE(granules.header.find("Content-Type: image/png"), std::string::npos) << granules.body;
    EXPECT_EQ(headerLine(granules, "Cache-Control"), "Cache-Control: no-store");
    // With no ETag the client has nothing to ask with later, so a changed catalogue cannot be
    // hidden by a 304.
    EXPECT_EQ(headerLine(granules, "ETag"), "");
}

TEST_F(ZelWms, ABrokenInstallationAnswersAReport) {
    // The removals in this test add up: the tiles first, then the catalogue, then the setup, so
    // each step leaves the program with less to work from.
    std::remove(root.at("data/WDBTILE").c_str());
    CgiAnswer a = get(kBase + "LAYERS=coastlines&CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=64&"
                              "HEIGHT=32&FORMAT=image/png");
    EXPECT_NE(a.status, 0);
    EXPECT_EQ(headerLine(a, "Status"), "Status: 500 Internal Server Error");
    // The report has no code because the fault is not in the request, yet it is still well-formed
    // XML that a client can read.
    EXPECT_EQ(reportCode(a), "<none>") << a.body;

    std::remove(root.at("data/catalogue.sqlite").c_str());
    // The granules' box and time dimension come from the catalogue, so even the capabilities
    // cannot be written without it.
    CgiAnswer caps = get("SERVICE=WMS&REQUEST=GetCapabilities");
    EXPECT_EQ(headerLine(caps, "Status"), "Status: 500 Internal Server Error");
    EXPECT_EQ(reportCode(caps), "<none>") << caps.body;

    std::remove(root.at("lib/conf/SETUP.dat").c_str());
    // Without the setup the program knows neither its data directory nor its catalogue, and it
    // must still answer in the form a WMS client expects.
    CgiAnswer nosetup = get("SERVICE=WMS&REQUEST=GetCapabilities");
    EXPECT_EQ(headerLine(nosetup, "Status"), "Status: 500 Internal Server Error");
    EXPECT_EQ(reportCode(nosetup), "<none>") << nosetup.body;
}

} // namespace
