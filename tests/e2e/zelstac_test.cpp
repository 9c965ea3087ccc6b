// zelstac end to end, run as a web server runs it: catalogues made by mkcatalogue in a fresh
// installation root, every resource of the API by GET (and the search by POST), the JSON error
// bodies of bad parameters and of a broken installation, and paging to the end against zelsearch's
// list on SQLite and PostgreSQL, also across a replaced catalogue.
#include "cgi_runner.h"
#include "pg_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using json = nlohmann::json;

namespace {

// Two granules round 00:00 of the first day (a ring across 180 degrees and one round the south
// pole), a box over the north pole, and three boxes of the third day in two collections, one of
// them across 180 degrees: the order is start, then id.
const char *kCsv = "id,collection,start,end,footprint\n"
                   "dateline,swath,2025-01-01T00:00:00Z,2025-01-01T00:05:00Z,"
                   "\"170 -10, -170 -10, -170 10, 170 10\"\n"
                   "antarctic,swath,2025-01-01T00:00:00Z,2025-01-01T00:05:00Z,"
                   "\"0 -75, 120 -75, -120 -75\"\n"
                   "arctic,tiles,2025-01-02T00:00:00Z,2025-01-02T23:59:59Z,box -180 80 180 90\n"
                   "atlantic,tiles,2025-01-03,2025-01-03T23:59:59,box -40 20 -30 30\n"
                   "pacific-b,ocean,2025-01-03,2025-01-04T11:00:00Z,box 160 -5 -170 5\n"
                   "pacific-a,ocean,2025-01-03,2025-01-03T06:00:00Z,box 150 0 155 5\n";

// kCsv put into the expected order: antarctic and dateline share a start, so the id decides, and
// the same holds for the three granules of 2025-01-03. The CSV lists pacific-b before pacific-a,
// so file order would not pass for this one.
const char *kAllIds = "antarctic dateline arctic atlantic pacific-a pacific-b";

// The ids of the features of a page, separated by blanks.
std::string ids(const json &page) {
    // The document must have a features array: page is const, so operator[] can't add a missing
    // key, and error bodies must not be passed here. A page without features gives "", which the
    // tables below use for no match.
    std::string out;
    for (const json &f : page["features"])
        out += (out.empty() ? "" : " ") + f["id"].get<std::string>();
    return out;
}

// Googletest builds a new fixture object for each test, so a test may drop tables, replace the
// catalogue or remove files without any effect on the others.
class ZelStac : public ::testing::Test {
  protected:
    TempRoot root;
    // A fatal failure in here, also one inside makeCatalogue, makes googletest skip the test body,
    // so no test runs on a half-made installation.
    void SetUp() override {
        root.writeStandardSetup();
        makeCatalogue(kCsv, root.at("data/catalogue.sqlite"));
    }
    // Can be called again in a test to put other granules into the same target; in.csv is then
    // overwritten. The ASSERT leaves this method alone: called from a test body, a failure is
    // recorded and the body goes on.
    void makeCatalogue(const std::string &csv, const std::string &target) {
        root.writeFile("in.csv", csv);
        std::string cmd = std::string(MKCATALOGUE_BIN) + " -o '" + target + "' --import " +
                          root.at("in.csv") + " > /dev/null";
        // std::system gives the wait status of the shell: 0 means the shell ran and mkcatalogue
        // ended with exit status 0. Only standard output is thrown away above, so its error
        // messages still reach the test log.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // A request as a server gives it: the API at http://example.org:8080/stac.
    static CgiRequest request(const std::string &method, const std::string &path,
                              const std::string &query) {
        CgiRequest r;
        r.env = {{"REQUEST_METHOD", method},
                 {"QUERY_STRING", query},
                 {"PATH_INFO", path},
                 {"SCRIPT_NAME", "/stac"},
                 {"HTTP_HOST", "example.org:8080"},
                 {"PATH", "/usr/bin:/bin"}};
        return r;
    }
    CgiAnswer get(const std::string &path, const std::string &query = "") {
        // The query goes into QUERY_STRING as it stands. A caller that needs an encoded character
        // writes it so, such as %2B for the plus of a time zone.
        return runCgi(ZELSTAC_BIN, root, request("GET", path, query));
    }
    CgiAnswer post(const std::string &body, const std::string &type = "application/json") {
        CgiRequest r = request("POST", "/search", "");
        r.env.push_back({"CONTENT_TYPE", type});
        // The length is in bytes, as CGI wants it, not in characters; it must agree with the body
        // set below.
        r.env.push_back({"CONTENT_LENGTH", std::to_string(body.size())});
        r.body = body;
        return runCgi(ZELSTAC_BIN, root, r);
    }
};

// The answer's body as JSON; a failed test when it is none.
json parsed(const CgiAnswer &a) {
    // With false as the third argument the parser throws nothing and returns a discarded value for
    // bad text. The EXPECT then records the failure with the whole output, and the caller goes on
    // with that value.
    json j = json::parse(a.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << a.out;
    return j;
}

// The href of the link of rel in doc, or "".
std::string href(const json &doc, const std::string &rel) {
    // The first link of rel wins. A landing page has two links with rel search, so the test there
    // walks the links itself.
    for (const json &l : doc["links"])
        if (l["rel"] == rel)
            return l["href"];
    return "";
}

// The pointer leads into doc, so doc must outlive it: callers keep the parsed page in a variable
// and don't pass a temporary. nullptr means there is no such link, which the paging tests use to
// tell the first and last page.
const json *linkOf(const json &doc, const std::string &rel) {
    for (const json &l : doc["links"])
        if (l["rel"] == rel)
            return &l;
    return nullptr;
}

// The query of an href of the API, after its '?'.
std::string queryOf(const std::string &url) {
    size_t q = url.find('?');
    return q == std::string::npos ? "" : url.substr(q + 1);
}

TEST_F(ZelStac, LandingPageConformanceAndOpenApiDocument) {
    CgiAnswer a = get("/");
    EXPECT_EQ(a.status, 0) << a.out;
    // A success has no Status line; a CGI server answers 200 when there is none. The header is
    // compared as a whole, so any added header line has to be added here.
    EXPECT_EQ(a.header, "Access-Control-Allow-Origin: *\nContent-type: application/json\n\n");
    json landing = parsed(a);
    EXPECT_EQ(landing["type"], "Catalog");
    EXPECT_EQ(landing["stac_version"], "1.0.0");
    // A set, because neither the order of the classes nor further ones matter: just the listed
    // ones must be there.
    std::set<std::string> conforms(landing["conformsTo"].begin(), landing["conformsTo"].end());
    for (const char *c :
         {"https://api.stacspec.org/v1.0.0/core", "https://api.stacspec.org/v1.0.0/item-search",
          "https://api.stacspec.org/v1.0.0/collections",
          "https://api.stacspec.org/v1.0.0/ogcapi-features",
          "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/core",
          "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/geojson"})
        EXPECT_TRUE(conforms.count(c)) << c;
    const std::string api = "http://example.org:8080/stac";
    struct Link {
        const char *rel, *href, *type;
    } links[] = {{"self", "/", "application/json"},
                 {"root", "/", "application/json"},
                 {"service-desc", "/api", "application/vnd.oai.openapi+json;version=3.0"},
                 {"conformance", "/conformance", "application/json"},
                 {"data", "/collections", "application/json"}};
    for (const Link &l : links) {
        const json *got = linkOf(landing, l.rel);
        // An ASSERT, since the next lines dereference the pointer.
        ASSERT_TRUE(got) << l.rel;
        EXPECT_EQ((*got)["href"], api + l.href) << l.rel;
        EXPECT_EQ((*got)["type"], l.type) << l.rel;
    }
    // The search is linked twice with the same rel and href, once for each method, so the methods
    // are collected and compared as a set.
    std::set<std::string> searchMethods;
    for (const json &l : landing["links"])
        if (l["rel"] == "search") {
            EXPECT_EQ(l["href"], api + "/search");
            searchMethods.insert(l["method"].get<std::string>());
        }
    EXPECT_EQ(searchMethods, (std::set<std::string>{"GET", "POST"}));

    // /stac without its slash has no path; the links are the same. HEAD is answered as GET.
    EXPECT_EQ(get("").out, a.out);
    // The program prints the body for HEAD too; out holds header and body and must equal that of
    // the GET.
    EXPECT_EQ(runCgi(ZELSTAC_BIN, root, request("HEAD", "/", "")).out, a.out);

    // The links follow the request: another host, HTTPS, another script name.
    CgiRequest r = request("GET", "/", "");
    // The whole environment is replaced, so QUERY_STRING is not even set in this request.
    // SCRIPT_NAME ends in a slash here, and the expected link still has a single one before
    // conformance.
    r.env = {{"REQUEST_METHOD", "GET"},
             {"PATH_INFO", "/"},
             {"SCRIPT_NAME", "/api/stac/"},
             {"HTTP_HOST", "[::1]:8443"},
             {"HTTPS", "on"}};
    EXPECT_EQ(href(parsed(runCgi(ZELSTAC_BIN, root, r)), "conformance"),
              "https://[::1]:8443/api/stac/conformance");

    a = get("/conformance");
    EXPECT_EQ(parsed(a)["conformsTo"], landing["conformsTo"]);

    a = get("/api");
    EXPECT_EQ(a.header, "Access-Control-Allow-Origin: *\nContent-type: "
                        "application/vnd.oai.openapi+json;version=3.0\n\n");
    json doc = parsed(a);
    EXPECT_EQ(doc["openapi"], "3.0.3");
    EXPECT_EQ(doc["servers"][0]["url"], api);
    for (const char *path : {"/", "/conformance", "/collections", "/collections/{collectionId}",
                             "/collections/{collectionId}/items",
                             "/collections/{collectionId}/items/{itemId}", "/search"})
        EXPECT_TRUE(doc["paths"].contains(path)) << path;
    std::set<std::string> searchParams;
    for (const json &p : doc["paths"]["/search"]["get"]["parameters"])
        searchParams.insert(p["name"].get<std::string>());
    // Compared for equality, not for inclusion: a new search parameter fails this test until it is
    // listed here, which keeps the API document and the parameters in step.
    EXPECT_EQ(searchParams, (std::set<std::string>{"bbox", "datetime", "intersects", "collections",
                                                   "ids", "limit", "token"}));
    EXPECT_TRUE(doc["paths"]["/search"].contains("post"));
}

// A collection's extent comes from the catalogue's settings: the footprints' bounds (across 180
// degrees for the ocean boxes, all round for a ring over a pole), the first start and last end.
TEST_F(ZelStac, CollectionsWithTheirExtentsAndCounts) {
    CgiAnswer a = get("/collections");
    EXPECT_EQ(a.status, 0) << a.out;
    json list = parsed(a);
    std::vector<std::string> names;
    for (const json &c : list["collections"])
        names.push_back(c["id"]);
    // Sorted by name: the CSV names swath first, then tiles, then ocean.
    EXPECT_EQ(names, (std::vector<std::string>{"ocean", "swath", "tiles"}));
    EXPECT_EQ(href(list, "self"), "http://example.org:8080/stac/collections");

    // For ocean, west 150 is from pacific-a and east -170 from pacific-b; west greater than east
    // means the box runs across 180 degrees. The interval ends with pacific-b, on the next day at
    // 11:00. For tiles, arctic gives all longitudes and north 90, atlantic gives south 20 and the
    // last end.
    struct Case {
        const char *name;
        json bbox, interval;
        int count;
    } cases[] = {
        {"ocean", {150.0, -5.0, -170.0, 5.0}, {"2025-01-03T00:00:00Z", "2025-01-04T11:00:00Z"}, 2},
        {"tiles", {-180.0, 20.0, 180.0, 90.0}, {"2025-01-02T00:00:00Z", "2025-01-03T23:59:59Z"}, 2},
    };
    for (const Case &c : cases) {
        a = get(std::string("/collections/") + c.name);
        json col = parsed(a);
        EXPECT_EQ(col["type"], "Collection") << c.name;
        // Element 0 is the extent of the whole collection; STAC puts the overall box and interval
        // first in their lists.
        EXPECT_EQ(col["extent"]["spatial"]["bbox"][0], c.bbox) << c.name;
        EXPECT_EQ(col["extent"]["temporal"]["interval"][0], c.interval) << c.name;
        EXPECT_EQ(col["item_count"], c.count) << c.name;
        EXPECT_EQ(href(col, "items"),
                  std::string("http://example.org:8080/stac/collections/") + c.name + "/items");
        // The single collection must equal its entry in the list, links included. The indexes 0
        // and 2 are the places of ocean and tiles in the names checked above, so a new case needs
        // its own index. std::string makes this a comparison of text, not of pointers.
        EXPECT_EQ(col, list["collections"][c.name == std::string("ocean") ? 0 : 2]);
    }
    // The ring round the south pole reaches every longitude and the ring's bulge south of -75.
    json swath = parsed(get("/collections/swath"));
    EXPECT_EQ(swath["extent"]["spatial"]["bbox"][0][0], -180.0);
    EXPECT_EQ(swath["extent"]["spatial"]["bbox"][0][2], 180.0);
    EXPECT_LT(swath["extent"]["spatial"]["bbox"][0][1].get<double>(), -75.0);

    // No granule is read: without the granules' table the listing is the same.
    std::string cmd = "sqlite3 " + root.at("data/catalogue.sqlite") + " 'DROP TABLE granule'";
    // Must be an ASSERT: if the drop failed, say for want of the sqlite3 program, the comparison
    // below would pass without having shown anything. From here on the catalogue can't serve
    // items.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(parsed(get("/collections")), list);

    // Damaged extents are said, never shown as some other extent.
    cmd = "sqlite3 " + root.at("data/catalogue.sqlite") +
          " \"UPDATE catalogue_meta SET value = '1 2' WHERE key = 'collection_extents'\"";
    // The new value replaces the extents of all collections at once, so asking for one collection
    // is enough to meet the damage.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    a = get("/collections/ocean");
    // A failure of the installation ends the program with 255, while an answer to a faulty
    // request, such as the 404s and 400s of the other tests, leaves the exit status 0.
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(parsed(a)["description"],
              "couldn't open the catalogue: catalogue " + root.at("data/catalogue.sqlite") +
                  ": damaged: the settings and collections fail their check");
}

TEST_F(ZelStac, ItemsOfACollectionAndOneItem) {
    CgiAnswer a = get("/collections/ocean/items");
    EXPECT_EQ(a.header, "Access-Control-Allow-Origin: *\nContent-type: application/geo+json\n\n");
    json page = parsed(a);
    EXPECT_EQ(page["type"], "FeatureCollection");
    EXPECT_EQ(ids(page), "pacific-a pacific-b");
    EXPECT_EQ(page["numberMatched"], 2);
    EXPECT_EQ(page["numberReturned"], 2);
    EXPECT_EQ(href(page, "collection"), "http://example.org:8080/stac/collections/ocean");

    // Element 1 is pacific-b, taken because its box 160 -5 -170 5 runs across 180 degrees: bbox
    // keeps west greater than east, while the geometry comes in parts, as a MultiPolygon.
    json item = page["features"][1];
    EXPECT_EQ(item["stac_version"], "1.0.0");
    EXPECT_EQ(item["collection"], "ocean");
    // STAC allows a null datetime if start_datetime and end_datetime are both given, as they are
    // for a granule with a duration.
    EXPECT_TRUE(item["properties"]["datetime"].is_null());
    EXPECT_EQ(item["properties"]["start_datetime"], "2025-01-03T00:00:00Z");
    EXPECT_EQ(item["properties"]["end_datetime"], "2025-01-04T11:00:00Z");
    // The numbers are written as integers; nlohmann::json compares integers and floating-point
    // numbers by value, so 160 equals 160.0.
    EXPECT_EQ(item["bbox"], json({160, -5, -170, 5}));
    EXPECT_EQ(item["geometry"]["type"], "MultiPolygon");
    EXPECT_EQ(href(item, "self"), "http://example.org:8080/stac/collections/ocean/items/pacific-b");
    EXPECT_EQ(href(item, "parent"), "http://example.org:8080/stac/collections/ocean");
    EXPECT_EQ(href(item, "root"), "http://example.org:8080/stac/");
    EXPECT_EQ(item["assets"]["thumbnail"]["type"], "image/gif");
    // srect is the item's bbox and gmark its centre: from 160 east to -170 are 30 degrees, half of
    // that is 15, so the longitude is 175; the latitude is midway between -5 and 5. A plain mean
    // of 160 and -170 would give -5, on the other side of the globe.
    EXPECT_EQ(
        item["assets"]["thumbnail"]["href"],
        "http://example.org:8080/cgi-bin/zelflat?map=world&srect=160,-5,-170,5&gmark=175.0,0.0");

    // The item on its own is the same Item.
    a = get("/collections/ocean/items/pacific-b");
    EXPECT_EQ(a.header, "Access-Control-Allow-Origin: *\nContent-type: application/geo+json\n\n");
    EXPECT_EQ(parsed(a), item);

    // A path the API has not: 404, with the resource named.
    struct Missing {
        // arctic is a real item, but of tiles: an item is found under its own collection and
        // nowhere else. In the paths with an unknown collection the collection is named, and in
        // those with an unknown tail the whole path.
        const char *path, *description;
    } missing[] = {
        {"/collections/none", "no such collection: none"},
        {"/collections/none/items", "no such collection: none"},
        {"/collections/ocean/items/arctic", "no such item in ocean: arctic"},
        {"/collections/ocean/items/nothing", "no such item in ocean: nothing"},
        {"/collections/ocean/things", "no such resource: /collections/ocean/things"},
        {"/search/more", "no such resource: /search/more"},
    };
    for (const Missing &m : missing) {
        a = get(m.path);
        EXPECT_EQ(a.status, 0) << m.path;
        // Header and body are compared as one text, so the order of the JSON members and the
        // newline at the end are part of what is checked.
        EXPECT_EQ(a.out, std::string("Status: 404 Not Found\nAccess-Control-Allow-Origin: "
                                     "*\nContent-type: application/json\n\n") +
                             "{\"code\":\"NotFound\",\"description\":\"" + m.description + "\"}\n")
            << m.path;
    }
    CgiAnswer p = runCgi(ZELSTAC_BIN, root, request("POST", "/collections", ""));
    EXPECT_EQ(p.out, "Status: 405 Method Not Allowed\nAllow: GET, HEAD, OPTIONS\n"
                     "Access-Control-Allow-Origin: *\nContent-type: "
                     "application/json\n\n{\"code\":\"MethodNotAllowed\","
                     "\"description\":\"method POST not allowed on /collections\"}\n");
    p = runCgi(ZELSTAC_BIN, root, request("DELETE", "/search", ""));
    // Just the lines before the Access-Control header are compared: the point here is that /search
    // lists POST in Allow, which /collections above does not.
    EXPECT_EQ(p.header.substr(0, p.header.find("Access")),
              "Status: 405 Method Not Allowed\nAllow: GET, HEAD, POST, OPTIONS\n");

    // A browser's preflight of a search from a page of another origin.
    p = runCgi(ZELSTAC_BIN, root, request("OPTIONS", "/search", ""));
    EXPECT_EQ(p.status, 0);
    // A 204 has no body, so there is no Content-type either; the answer ends with the blank line
    // after the header.
    EXPECT_EQ(p.out,
              "Status: 204 No Content\nAccess-Control-Allow-Origin: *\n"
              "Access-Control-Allow-Methods: GET, HEAD, POST, OPTIONS\n"
              "Access-Control-Allow-Headers: Content-Type\nAccess-Control-Max-Age: 86400\n\n");
}

TEST_F(ZelStac, SearchFiltersByPlaceTimeCollectionAndId) {
    // Each filter is tried alone and some are combined; combined filters must all hold.
    // ids=pacific-b,arctic with collections=ocean leaves pacific-b, and an id that is unknown or
    // given twice changes nothing. An unknown collection gives an empty page here, while
    // /collections/none is a 404.
    struct Case {
        // Places: west greater than east runs across 180 degrees, six numbers carry heights in the
        // third and sixth place that don't narrow the result, and equal sides make a point or a
        // line. Times: both ends count, so an interval ending at 2025-01-02T01:00+01:00, which is
        // 00:00 UTC, still takes arctic. The granules ending at 00:05:00 are found from
        // 00:05:00.25 but not from 00:05:01, so a fraction of a second doesn't shut them out.
        const char *query;
        // In the order of start, then id, whatever the order in the query: ids=pacific-b,arctic
        // answers arctic first.
        const char *ids;
    } cases[] = {
        {"", kAllIds},
        {"bbox=175,-1,-175,1", "dateline pacific-b"},
        {"bbox=175,-1,-100,-175,1,100", "dateline pacific-b"},
        {"bbox=-35,25,-35,25", "atlantic"},  // a point
        {"bbox=-35,-60,-35,60", "atlantic"}, // a meridian
        {"bbox=-180,85,180,85", "arctic"},   // a parallel
        {"bbox=-180,-90,180,90&collections=tiles,ocean", "arctic atlantic pacific-a pacific-b"},
        {"collections=none", ""},
        {"datetime=2025-01-03T00:00:00Z", "atlantic pacific-a pacific-b"},
        {"datetime=2025-01-03t07:00:00.5z/..", "atlantic pacific-b"},
        {"datetime=/2025-01-02T01:00:00%2B01:00", "antarctic dateline arctic"},
        {"datetime=2025-01-01T00:05:00.25Z/2025-01-01T23:59:59Z", "antarctic dateline"},
        {"datetime=2025-01-01T00:05:01Z/2025-01-01T23:59:59Z", ""},
        {"ids=pacific-b,arctic,missing,arctic", "arctic pacific-b"},
        {"ids=pacific-b,arctic&bbox=-10,70,10,89", "arctic"},
        {"ids=pacific-b,arctic&collections=ocean&datetime=2025-01-03T12:00:00Z/..", "pacific-b"},
        {"intersects={\"type\":\"Point\",\"coordinates\":[10,90]}", "arctic"},
        {"intersects={\"type\":\"Polygon\",\"coordinates\":[[[-38,22],[-36,22],[-36,24],[-38,24],"
         "[-38,22]]]}",
         "atlantic"},
        {"intersects={\"type\":\"LineString\",\"coordinates\":[[-50,25],[-20,25]]}", "atlantic"},
        {"ids=atlantic,arctic,dateline&intersects={\"type\":\"Polygon\",\"coordinates\":[[[-38,22],"
         "[-36,22],[-36,24],[-38,24],[-38,22]]]}",
         "atlantic"},
        // Percent-encoded as a client sends it.
        {"intersects=%7B%22type%22%3A%22MultiPoint%22%2C%22coordinates%22%3A%5B%5B-35%2C25%5D%2C"
         "%5B179%2C0%5D%5D%7D",
         "dateline atlantic pacific-b"},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get("/search", c.query);
        EXPECT_EQ(a.status, 0) << c.query << "\n" << a.out;
        json page = parsed(a);
        EXPECT_EQ(ids(page), c.ids) << c.query;
        // Holds because six granules at most fit on one page of the default size; with a larger
        // catalogue the two numbers would differ.
        EXPECT_EQ(page["numberMatched"], page["numberReturned"]) << c.query;
    }
    // The same by POST, as a JSON body.
    CgiAnswer a = post(R"({"bbox":[175,-1,-175,1],"collections":["swath","ocean"],"limit":5})");
    EXPECT_EQ(ids(parsed(a)), "dateline pacific-b");
    a = post(R"({"intersects":{"type":"Point","coordinates":[-35,25]}})");
    EXPECT_EQ(ids(parsed(a)), "atlantic");
    // A parameter after the media type, here the charset, must not get the body refused.
    a = post(R"({"ids":["pacific-a","dateline"]})", "application/json; charset=utf-8");
    EXPECT_EQ(ids(parsed(a)), "dateline pacific-a");
}

// Every bad parameter gets status 400 and a JSON body naming it.
TEST_F(ZelStac, BadParametersAreNamedInA400) {
    // The message shows the value as JSON after it was read: bbox=1,2,3 becomes [1.0,2.0,3.0].
    // Text that doesn't yield numbers is reported as such instead. South equal to north is
    // allowed, which the point and the parallel of the search test rely on.
    const std::string bboxWant =
        " (want 4 or 6 numbers: west, south, east, north, longitudes from -180 to 180, latitudes "
        "from -90 to 90, south at most north)";
    // A bare day is refused here, although the import of kCsv takes 2025-01-03 as a start. An
    // interval may be open at one end, not at both.
    const std::string timeWant =
        " (want an RFC 3339 date-time, or START/END with .. or nothing for an open end)";
    // limit=99999999999999999999 is beyond 64 bits and counts as not a whole number. A large limit
    // that can be read, such as 1000000, is no error at all; see LimitAboveTheLargestIsClamped.
    const std::string limitWant = " (want a whole number from 1)";
    struct Case {
        const char *path, *query;
        // The text must fit exactly, unless it ends in a blank. In the case with %FF the byte is
        // not valid UTF-8, and the answer carries the replacement character U+FFFD (EF BF BD) in
        // its place, so that the body stays valid JSON.
        std::string description;
    } cases[] = {
        {"/search", "bbox=1,2,3", "bad bbox: [1.0,2.0,3.0]" + bboxWant},
        {"/search", "bbox=1,2,3,4,5", "bad bbox: [1.0,2.0,3.0,4.0,5.0]" + bboxWant},
        {"/search", "bbox=a,2,3,4", "bad bbox: not numbers" + bboxWant},
        {"/search", "bbox=1,2,3,", "bad bbox: not numbers" + bboxWant},
        {"/search", "bbox=-190,0,10,10", "bad bbox: [-190.0,0.0,10.0,10.0]" + bboxWant},
        {"/search", "bbox=0,10,10,0", "bad bbox: [0.0,10.0,10.0,0.0]" + bboxWant},
        {"/search", "bbox=0,0,10,91", "bad bbox: [0.0,0.0,10.0,91.0]" + bboxWant},
        {"/search", "bbox=0,0,1,1&intersects={\"type\":\"Point\",\"coordinates\":[0,0]}",
         "bad intersects: not with bbox (want one of bbox and intersects)"},
        {"/search", "datetime=2025-01-01", "bad datetime: 2025-01-01: "},
        {"/search", "datetime=..", "bad datetime: \"..\"" + timeWant},
        {"/search", "datetime=../", "bad datetime: ../: both ends open" + timeWant},
        {"/search", "datetime=2025-01-02T00:00:00Z/2025-01-01T00:00:00Z",
         "bad datetime: 2025-01-02T00:00:00Z/2025-01-01T00:00:00Z: the start is after the end" +
             timeWant},
        {"/search", "datetime=../../..", "bad datetime: ../../.." + timeWant},
        {"/search", "limit=0", "bad limit: 0" + limitWant},
        {"/search", "limit=-1", "bad limit: not a whole number" + limitWant},
        {"/search", "limit=1.5", "bad limit: not a whole number" + limitWant},
        {"/search", "limit=99999999999999999999", "bad limit: not a whole number" + limitWant},
        {"/search", "collections=",
         "bad collections: [\"\"] (want collection names (GET: "
         "separated by commas))"},
        {"/search", "ids=a,,b",
         "bad ids: [\"a\",\"\",\"b\"] (want item ids (GET: separated by "
         "commas))"},
        {"/search", "intersects={", "bad intersects: not JSON (want a GeoJSON geometry object)"},
        {"/search", "intersects=[1]", "bad intersects: [1] (want a GeoJSON geometry object)"},
        {"/search", "intersects={\"type\":\"Point\",\"coordinates\":[200,0]}", "bad intersects: "},
        {"/search", "token=somewhere",
         "bad token: \"somewhere\" (want a token from a next or "
         "prev link)"},
        {"/search", "token=next:12x:a",
         "bad token: \"next:12x:a\" (want a token from a next or "
         "prev link)"},
        {"/search", "token=next:1%FF:a",
         "bad token: \"next:1\xEF\xBF\xBD:a\" (want a token from a next or prev link)"},
        {"/search", "limit=1&limit=2", "bad limit: given twice"},
        {"/search", "sortby=id", "unknown parameter: sortby"},
        {"/collections/ocean/items", "ids=pacific-a", "unknown parameter: ids"},
        {"/collections/ocean/items", "intersects={}", "unknown parameter: intersects"},
        {"/conformance", "f=json", "unknown parameter: f"},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(c.path, c.query);
        EXPECT_EQ(a.status, 0) << c.query;
        EXPECT_EQ(a.header, "Status: 400 Bad Request\nAccess-Control-Allow-Origin: "
                            "*\nContent-type: application/json\n\n")
            << c.query;
        json err = parsed(a);
        EXPECT_EQ(err["code"], "InvalidParameterValue") << c.query;
        // A description that ends in ": " continues with the reader's own words.
        std::string d = err["description"];
        // back() needs a description that is not empty, so each case must have one. substr stops
        // at the end of a shorter text, so a short answer fails the comparison and doesn't throw.
        if (c.description.back() == ' ')
            EXPECT_EQ(d.substr(0, c.description.size()), c.description) << c.query;
        else
            EXPECT_EQ(d, c.description) << c.query;
    }

    // In a JSON body the types count: "10" is no limit and "tiles" no list, though a GET takes the
    // same values as text. A body cut short and one that is an array get the same message, since
    // both fail to be an object.
    struct Post {
        const char *body, *type;
        std::string description;
    } posts[] = {
        {"{\"bbox\":\"1,2,3,4\"}", "application/json", "bad bbox: \"1,2,3,4\"" + bboxWant},
        {"{\"limit\":\"10\"}", "application/json", "bad limit: \"10\"" + limitWant},
        {"{\"collections\":\"tiles\"}", "application/json",
         "bad collections: \"tiles\" (want collection names (GET: separated by commas))"},
        {"{\"datetime\":5}", "application/json", "bad datetime: 5" + timeWant},
        {"{\"fields\":{}}", "application/json", "unknown parameter: fields"},
        {"[1,2]", "application/json", "the body is not a JSON object"},
        {"{\"limit\":", "application/json", "the body is not a JSON object"},
        {"limit=10", "application/x-www-form-urlencoded",
         "bad Content-Type: application/x-www-form-urlencoded (want application/json)"},
    };
    for (const Post &p : posts) {
        CgiAnswer a = post(p.body, p.type);
        EXPECT_EQ(a.header, "Status: 400 Bad Request\nAccess-Control-Allow-Origin: "
                            "*\nContent-type: application/json\n\n")
            << p.body;
        EXPECT_EQ(parsed(a)["description"], p.description) << p.body;
    }
}

// A request answered without its body still reads it, up to 1 MiB: a server whose program leaves
// a body unread fails the request (nginx's fcgiwrap answers 502). The body comes through a FIFO,
// whose writer sees how much was read before the program ended.
TEST_F(ZelStac, ABodyNotTakenIsReadAndDropped) {
    // If the program ends before it has read everything, the next write to the FIFO raises
    // SIGPIPE, which would kill the whole test run. Ignored, it makes write return -1, and the
    // test can report how far the writer came.
    signal(SIGPIPE, SIG_IGN);
    const std::string fifo = root.at("tmp/body");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Three ways to an answer without the body: the method is refused, the content type is
    // refused, and a GET has no use for a body. status is the HTTP status, not the exit status.
    struct Case {
        const char *method, *path, *type;
        int status;
    } cases[] = {
        {"POST", "/collections", "text/plain", 405},
        {"POST", "/search", "text/plain", 400},
        {"GET", "/conformance", "text/plain", 200},
    };
    // More than a pipe holds (64 KiB by default on Linux), so the writer can't finish unless the
    // program reads: at least 200000 - 65536 = 134464 bytes. It is also well under the 1 MiB up to
    // which a body is read.
    const size_t size = 200000;
    for (const Case &c : cases) {
        size_t written = 0;
        // Needs its own thread: opening a FIFO for writing blocks until someone opens it for
        // reading, and that happens within runCgi on the main thread.
        std::thread writer([&] {
            int fd = open(fifo.c_str(), O_WRONLY);
            std::string chunk(4096, 'a');
            while (fd >= 0 && written < size) {
                // A write may take less than asked, so the count goes by n. The last chunk is
                // shorter: 48 chunks of 4096 make 196608, and 3392 bytes remain.
                ssize_t n = write(fd, chunk.data(), std::min(chunk.size(), size - written));
                if (n <= 0)
                    break;
                written += (size_t)n;
            }
            // Closing the last writing end gives the reader its end of file; a program that reads
            // to the end would otherwise wait for more.
            if (fd >= 0)
                close(fd);
        });
        CgiRequest r = request(c.method, c.path, "");
        r.env.push_back({"CONTENT_TYPE", c.type});
        r.env.push_back({"CONTENT_LENGTH", std::to_string(size)});
        // Standard input comes from the FIFO this time, so body stays empty and CONTENT_LENGTH
        // above is set by hand.
        r.stdinPath = fifo;
        CgiAnswer a = runCgi(ZELSTAC_BIN, root, r);
        // Joined before written is read: the thread changes it without a lock, and the join is
        // what makes its last value visible here. written and r.stdinPath's writer also have to be
        // done before the next case uses the same FIFO.
        writer.join();
        EXPECT_EQ(written, size) << c.method << " " << c.path;
        EXPECT_EQ(a.status, 0) << c.path;
        // The 200 is left out because a success prints no Status line.
        if (c.status != 200) {
            EXPECT_EQ(a.header.rfind("Status: " + std::to_string(c.status), 0), 0u) << a.out;
        }
    }
}

// A limit above the largest page is served as the largest, not refused.
TEST_F(ZelStac, LimitAboveTheLargestIsClamped) {
    json page = parsed(get("/search", "limit=1000000"));
    EXPECT_EQ(ids(page), kAllIds);
    // No next link, since all six granules fit on the clamped page.
    EXPECT_EQ(linkOf(page, "next"), nullptr);
    page = parsed(post(R"({"limit":1000000})"));
    EXPECT_EQ(ids(page), kAllIds);
}

// A broken installation answers 500 with a JSON body saying what failed; the exit status is that
// of the failure page.
TEST_F(ZelStac, BrokenInstallationIsA500) {
    // The three breakages build on each other: no catalogue, then a file that is no database, then
    // no setup either. None is repaired in between, so their order matters.
    std::filesystem::remove(root.at("data/catalogue.sqlite"));
    CgiAnswer a = get("/collections");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.header, "Status: 500 Internal Server Error\nAccess-Control-Allow-Origin: "
                        "*\nContent-type: application/json\n\n");
    json err = parsed(a);
    EXPECT_EQ(err["code"], "ServerError");
    // Checked up to the path only, by rfind at position 0; the reason that follows it is left
    // open.
    EXPECT_EQ(err["description"].get<std::string>().rfind(
                  "couldn't open the catalogue: catalogue " + root.at("data/catalogue.sqlite"), 0),
              0u)
        << a.out;

    root.writeFile("data/catalogue.sqlite", "not a database at all, but long enough to be read");
    a = get("/search");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(parsed(a)["code"], "ServerError");

    std::filesystem::remove(root.at("lib/conf/SETUP.dat"));
    a = get("/");
    EXPECT_EQ(a.status, 255);
    // Even the landing page, which lists no granules, fails without the setup. The file is named
    // with its full path.
    EXPECT_EQ(parsed(a)["description"],
              "couldn't init library: couldn't open " + root.at("lib/conf/SETUP.dat"));
}

// Follows the next links of a search from its first page (GET, or POST merging the link's body
// into the first body) and returns the ids of every page in order; each page's numberMatched is
// checked against matched, its prev link against the page before.
std::vector<std::string> pageToTheEnd(const std::string &query, const json &postBody,
                                      long long matched,
                                      const std::function<CgiAnswer(const std::string &)> &get,
                                      const std::function<CgiAnswer(const std::string &)> &post) {
    std::vector<std::string> all;
    std::string previousIds;
    // A null postBody means GET with query; otherwise query is not used and each request is a
    // POST.
    bool byPost = !postBody.is_null();
    CgiAnswer a = byPost ? post(postBody.dump()) : get(query);
    // pages counts the pages before this one, so it is 0 on the first, the one page that must have
    // no prev link.
    for (int pages = 0;; ++pages) {
        json page = parsed(a);
        EXPECT_EQ(page["numberMatched"], matched);
        EXPECT_EQ(page["numberReturned"], page["features"].size());
        for (const json &f : page["features"])
            all.push_back(f["id"]);
        const json *prev = linkOf(page, "prev");
        EXPECT_EQ(prev != nullptr, pages > 0);
        if (prev && byPost) {
            // The link's body holds what changes, so it is merged into a fresh copy of the first
            // body: filters and limit stay, and the token of the link is put in. Merging into the
            // body of the last request instead could carry over members of an earlier link.
            json body = postBody;
            body.merge_patch((*prev)["body"]);
            EXPECT_EQ(ids(parsed(post(body.dump()))), previousIds);
        } else if (prev) {
            // A GET link is complete: its query is sent alone, without anything from the first
            // query.
            EXPECT_EQ(ids(parsed(get(queryOf((*prev)["href"])))), previousIds);
        }
        // Set after the prev check; earlier, the prev page would be compared with this page and
        // not with the one before it.
        previousIds = ids(page);
        const json *next = linkOf(page, "next");
        if (!next)
            break;
        if (byPost) {
            EXPECT_EQ((*next)["method"], "POST");
            EXPECT_EQ((*next)["merge"], true);
            EXPECT_EQ((*next)["href"], "http://example.org:8080/stac/search");
            json body = postBody;
            body.merge_patch((*next)["body"]);
            a = post(body.dump());
        } else
            a = get(queryOf((*next)["href"]));
        // Stops a token that leads back to the same page from looping for ever; the ids gathered
        // so far are still returned and compared.
        if (pages > 1000) {
            ADD_FAILURE() << "no end";
            break;
        }
    }
    return all;
}

// A simulated day, paged to the end by GET and POST: every match once, in zelsearch's order, and
// numberMatched its total; on SQLite and on PostgreSQL.
class ZelStacPaging : public ZelStac {
  protected:
    // Replaces ZelStac::SetUp and doesn't call it: the six granules of kCsv would be too few to
    // page through, so the catalogue is simulated.
    void SetUp() override {
        root.writeStandardSetup();
        std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                          " --simulate 1 > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // zelsearch's whole list for a selection, 2000 at a time, and its total.
    std::vector<std::string> zelsearchList(const std::string &selection, long long *total) {
        std::vector<std::string> list;
        // A page with fewer than 2000 granules is the last. With exactly 4000 there is a third
        // request, at offset 4000, which comes back empty and ends the loop. zelsearch must
        // therefore grant the limit of 2000 in full, or its first page would be taken for the
        // last.
        for (long long offset = 0;; offset += 2000) {
            CgiAnswer a =
                runCgi(ZELSEARCH_BIN, root,
                       getRequest(selection + "&limit=2000&offset=" + std::to_string(offset)));
            json j = parsed(a);
            *total = j["total"];
            for (const json &g : j["granules"])
                list.push_back(g["id"]);
            if (j["granules"].size() < 2000)
                return list;
        }
    }
    void expectPagesAsZelsearch() {
        // One selection in three spellings: the GET query and the POST body for zelstac, and the
        // query for zelsearch, where srect stands for bbox and collection is repeated instead of
        // separated by commas. A change to one has to be made in all three. limit cuts the pages
        // and must not show in the joined list.
        struct Case {
            const char *stac, *post, *zelsearch;
        } cases[] = {
            {"limit=97", R"({"limit":97})", "srect=-180,-90,180,90"},
            {"bbox=-10,30,40,60&limit=7", R"({"bbox":[-10,30,40,60],"limit":7})",
             "srect=-10,30,40,60"},
            {"bbox=170,-20,-170,20&collections=imager-swath,daily-tiles&limit=5",
             R"({"bbox":[170,-20,-170,20],"collections":["imager-swath","daily-tiles"],"limit":5})",
             "srect=170,-20,-170,20&collection=imager-swath&collection=daily-tiles"},
            {"datetime=2025-01-01T06:00:00Z/2025-01-01T09:00:00Z&limit=50",
             R"({"datetime":"2025-01-01T06:00:00Z/2025-01-01T09:00:00Z","limit":50})",
             "srect=-180,-90,180,90&start=2025-01-01T06:00:00Z&end=2025-01-01T09:00:00Z"},
        };
        // this-> is needed: inside the lambda the plain name get would mean the variable being
        // declared, not the fixture's method.
        auto get = [&](const std::string &q) { return this->get("/search", q); };
        auto post = [&](const std::string &b) { return this->post(b); };
        for (const Case &c : cases) {
            long long total;
            std::vector<std::string> expected = zelsearchList(c.zelsearch, &total);
            // With an empty selection both lists would be empty and equal, and the case would
            // prove nothing.
            ASSERT_GT(total, 0) << c.zelsearch;
            // json() is null, which selects GET in pageToTheEnd; the next line runs the same
            // selection by POST.
            EXPECT_EQ(pageToTheEnd(c.stac, json(), total, get, post), expected) << c.stac;
            EXPECT_EQ(pageToTheEnd("", json::parse(c.post), total, get, post), expected) << c.post;
        }
    }
};

TEST_F(ZelStacPaging, PagesToTheEndAsZelsearchListsOnSqlite) {
    expectPagesAsZelsearch();
}

TEST_F(ZelStacPaging, PagesToTheEndAsZelsearchListsOnPostgres) {
    // A local of the test body, so the server is there for every request below. If it can't be
    // started, the test fails and is not skipped.
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    // The quotes keep the DSN one word for the shell, even if it has blanks in it.
    std::string cmd =
        std::string(MKCATALOGUE_BIN) + " -o '" + pg.dsn() + "' --simulate 1 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Written a second time, now with the line that names the server, over the setup made in
    // SetUp. It has to come before the first request, since zelstac and zelsearch both run on this
    // root.
    root.writeStandardSetup("CatalogueDSN " + pg.dsn() + "\n");
    expectPagesAsZelsearch();
    json page = parsed(get("/search", "ids=IMG.20250101.001000"));
    EXPECT_EQ(ids(page), "IMG.20250101.001000");
    // The collections' counts come from the server's settings as from a file's.
    long long total, counted = 0;
    // The list is dropped; only total is wanted, which the call sets before it returns.
    zelsearchList("srect=-180,-90,180,90", &total);
    json list = parsed(get("/collections"));
    for (const json &c : list["collections"])
        counted += c["item_count"].get<long long>();
    // Each granule belongs to one collection, so the counts must add up to the total of a search
    // over the whole globe.
    EXPECT_EQ(counted, total);
}

// A page token names the item a page follows, not a count: a catalogue replaced between two
// pages, with granules added before, at and after the key's start, neither repeats nor skips an
// item of the next page, and the prev link leads to the items just before it.
TEST_F(ZelStac, PagingAcrossAReplacedCatalogueNeitherRepeatsNorSkips) {
    json first = parsed(get("/search", "limit=2"));
    EXPECT_EQ(ids(first), "antarctic dateline");
    // Both ways to the next page are kept before the catalogue is replaced, so they hold the key
    // of dateline, the last item of the first page.
    std::string next = queryOf(href(first, "next"));
    json firstPost = parsed(post(R"({"limit":2})"));
    json nextBody = (*linkOf(firstPost, "next"))["body"];

    // The new order is early, aaa, antarctic, dateline, dz, arctic and so on. After dateline come
    // dz and arctic; a token that meant "skip 2" would give antarctic and dateline a second time.
    std::string csv = std::string(kCsv) +
                      "aaa,swath,2025-01-01T00:00:00Z,2025-01-01T00:01:00Z,box 0 0 1 1\n"
                      "dz,swath,2025-01-01T00:00:00Z,2025-01-01T00:01:00Z,box 0 0 1 1\n"
                      "early,swath,2024-12-31T00:00:00Z,2024-12-31T00:01:00Z,box 0 0 1 1\n";
    makeCatalogue(csv, root.at("data/catalogue.sqlite"));
    json second = parsed(get("/search", next));
    EXPECT_EQ(ids(second), "dz arctic");
    // Counted on the new catalogue: the six of kCsv and the three added.
    EXPECT_EQ(second["numberMatched"], 9);
    // A list of pairs becomes an object in nlohmann::json, here {"limit":2}; the link's body then
    // adds the token.
    json body = {{"limit", 2}};
    body.merge_patch(nextBody);
    EXPECT_EQ(ids(parsed(post(body.dump()))), "dz arctic");
    json prev = parsed(get("/search", queryOf(href(second, "prev"))));
    EXPECT_EQ(ids(prev), "antarctic dateline");
    // The two items nearest before antarctic, still in ascending order although the page is sought
    // backwards.
    EXPECT_EQ(ids(parsed(get("/search", queryOf(href(prev, "prev"))))), "early aaa");

    // The key's own item gone: the page after it begins where it stood.
    std::string without = kCsv;
    size_t line = without.find("dateline,");
    // Erases from the id up to and including the newline, so no empty line is left in the CSV; the
    // + 1 is for the newline itself.
    without.erase(line, without.find('\n', line) + 1 - line);
    makeCatalogue(without, root.at("data/catalogue.sqlite"));
    // Made from kCsv, so the three added granules are gone as well, and the order is antarctic,
    // arctic, atlantic. The key of dateline needs no item of its own: the page begins with what
    // sorts after it. Skipping 2 would lose arctic.
    EXPECT_EQ(ids(parsed(get("/search", next))), "arctic atlantic");
}

} // namespace
