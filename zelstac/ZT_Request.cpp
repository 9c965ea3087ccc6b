// Reading zelstac's request. A GET value is read into the JSON value a POST body would hold for
// the same parameter, so that one check per parameter serves both and says the same of both.
// Nothing here keeps state: the request comes from the environment and standard input.
#include "ZT_Request.h"

#include "catGeoJson.h"
#include "catTime.h"

#include "QV.h"
#include "QV_Cgi.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

using json = nlohmann::json;

// Turns one CGI request into a ZT_Request and then, for an item search, into a ZT_Search.
// ZT_ReadRequest must run first: it settles method, URLs, route and query pairs, then reads the
// body of a POST. ZT_ReadSearch works from that record: it looks each name up in the table below,
// turns GET text into JSON and hands the value to one reader per parameter. A refusal goes through
// fail, whose -1 each caller passes up at once, so the first error found is the one answered.
// readValue chooses its reader by name and takes what is left as a token, so a new row here needs
// a branch there.
const ZT_Param ZT_Params[] = {
    {"bbox", ZT_FOR_SEARCH | ZT_FOR_ITEMS,
     R"({"type":"array","minItems":4,"maxItems":6,"items":{"type":"number"}})",
     "The items whose footprint meets the box west, south, east, north in degrees (west > east "
     "crosses 180 degrees; a box of 6 numbers has its heights, third and sixth, ignored). GET: "
     "the numbers separated by commas.",
     "4 or 6 numbers: west, south, east, north, longitudes from -180 to 180, latitudes from -90 "
     "to 90, south at most north"},
    {"datetime", ZT_FOR_SEARCH | ZT_FOR_ITEMS, R"({"type":"string"})",
     "An RFC 3339 date-time, or an interval of two separated by /, an open end as .. or empty: "
     "the items whose time range meets it.",
     "an RFC 3339 date-time, or START/END with .. or nothing for an open end"},
    {"intersects", ZT_FOR_SEARCH, R"({"type":"object"})",
     "A GeoJSON geometry: the items whose footprint meets it, its edges straight in longitude "
     "and latitude. GET: the geometry's JSON text. Not with bbox.",
     "a GeoJSON geometry object"},
    {"collections", ZT_FOR_SEARCH, R"({"type":"array","items":{"type":"string"}})",
     "Only items of these collections. GET: the names separated by commas.",
     "collection names (GET: separated by commas)"},
    {"ids", ZT_FOR_SEARCH, R"({"type":"array","items":{"type":"string"}})",
     "Only the items of these ids. GET: the ids separated by commas.",
     "item ids (GET: separated by commas)"},
    {"limit", ZT_FOR_SEARCH | ZT_FOR_ITEMS,
     R"({"type":"integer","minimum":1,"maximum":10000,"default":10})",
     "The most items a page holds; a larger value is served as 10000.", "a whole number from 1"},
    {"token", ZT_FOR_SEARCH | ZT_FOR_ITEMS, R"({"type":"string"})",
     "Where a page begins, as the next and prev links of a page give it.",
     "a token from a next or prev link"},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

// Returns -1 so that a reader can record the refusal and leave in one statement. err->allow is not
// touched, which is why readRoute fills it itself for a 405.
static int fail(ZT_Error *err, int status, const char *code, const std::string &description) {
    err->status = status;
    err->code = code;
    err->description = description;
    return -1;
}

// A value as an error shows it: its JSON text, bad UTF-8 replaced (a query may hold any byte).
static std::string shown(const json &v) {
    // The replacing handler matters because dump by default throws on bad UTF-8. A discarded value
    // has no JSON text worth showing, so callers that may hold one test is_discarded first.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// For limit=0 the description reads: bad limit: 0 (want a whole number from 1).
static int badParameter(ZT_Error *err, const ZT_Param &p, const std::string &why) {
    return fail(err, 400, "InvalidParameterValue",
                std::string("bad ") + p.name + ": " + why + " (want " + p.want + ")");
}

// A text of letters, digits and the characters of a host or a path only, so that URLs built of
// it need no escaping in JSON text and say what the request said.
static bool plainUrlPart(const std::string &text, const char *extra) {
    // The unsigned char keeps the argument of isalnum in its valid range for bytes above 0x7f.
    for (unsigned char c : text)
        if (!isalnum(c) && !strchr(extra, c))
            return false;
    return true;
}

// The API's root and the picture programs' folder from the request: the scheme by HTTPS, the
// host as the client named it (with its port), the path the server ran the program under.
static int readPlaces(CatStacPlaces *places, ZT_Error *err) {
    // A Host header already carries its port. Only the fallback adds one, and leaves out 80 and
    // 443: port 8080 gives name:8080, port 443 the bare name.
    std::string host = QV_Getenv("HTTP_HOST");
    if (host.empty()) {
        host = QV_Getenv("SERVER_NAME");
        std::string port = QV_Getenv("SERVER_PORT");
        if (!port.empty() && port != "80" && port != "443")
            host += ":" + port;
    }
    // Trailing slashes go so that a path appended to the root does not begin with two. A
    // SCRIPT_NAME of "/" becomes empty, and the root is then the origin alone.
    std::string script = QV_Getenv("SCRIPT_NAME");
    while (!script.empty() && script.back() == '/')
        script.pop_back();
    // The extra characters let through a port and an IPv6 address in brackets. Without a host no
    // absolute URL can be built, so an empty one is refused too.
    if (host.empty() || !plainUrlPart(host, ".-:[]_"))
        return fail(err, 400, "InvalidParameterValue", "bad Host: " + host);
    if (!plainUrlPart(script, "/.-_~"))
        return fail(err, 400, "InvalidParameterValue", "bad SCRIPT_NAME: " + script);
    // The value is compared without a null check, so this relies on QV_Getenv giving a text for an
    // unset variable as well.
    const char *https = QV_Getenv("HTTPS");
    std::string origin =
        (strcasecmp(https, "on") == 0 || strcmp(https, "1") == 0 ? "https://" : "http://") + host;
    places->api = origin + script;
    // This folder hangs from the origin, not from the script's path, so it stays the same wherever
    // the API is mounted.
    places->cgi = origin + "/cgi-bin";
    return 0;
}

// A query's text decoded as a form's: '+' a blank, %XX a byte.
static std::string decoded(std::string text) {
    // Plus signs must go first: a%2Bb+c gives "a+b c", while the other order would turn the
    // decoded plus into a blank too.
    QV_CgiPlusToSpace(text.data());
    QV_CgiDecode(text.data());
    // Decoding happens in place and can only shorten the text, so the string's size is cut to the
    // new terminator.
    text.resize(strlen(text.c_str()));
    return text;
}

static void readPairs(const char *query, std::vector<std::pair<std::string, std::string>> *pairs) {
    // Pairs are split before they are decoded, so an & or = written as %26 or %3D stays part of
    // its name or value. After the last word p rests on the terminating null, which ends the loop.
    for (const char *p = query; *p;) {
        const char *amp = strchr(p, '&');
        std::string word(p, amp ? (size_t)(amp - p) : strlen(p));
        p = amp ? amp + 1 : p + word.size();
        // Doubled or trailing & signs leave empty words, which are no parameters.
        if (word.empty())
            continue;
        // Only the first = separates: token=a=b has the value a=b. Without any =, substr up to
        // npos takes the whole word as the name, and the value is empty.
        size_t eq = word.find('=');
        std::string name = decoded(word.substr(0, eq));
        pairs->push_back({name, eq == std::string::npos ? "" : decoded(word.substr(eq + 1))});
    }
}

static int readRoute(const std::string &path, ZT_Request *req, ZT_Error *err) {
    std::vector<std::string> parts;
    // Empty segments are dropped, so /collections//a/ reads as collections and a. The parts are
    // not decoded here, since CGI hands PATH_INFO over decoded.
    for (size_t at = 0; at < path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    size_t n = parts.size();
    if (n == 0)
        req->route = ZT_LANDING;
    else if (n == 1 && parts[0] == "conformance")
        req->route = ZT_CONFORMANCE;
    else if (n == 1 && parts[0] == "api")
        req->route = ZT_OPENAPI;
    else if (n == 1 && parts[0] == "search")
        req->route = ZT_SEARCH;
    else if (parts[0] == "collections" && n <= 4 && (n < 3 || parts[2] == "items")) {
        // The test above leaves n from 1 to 4, with "items" third where there is a third part, so
        // n alone picks the route. /collections/a/items/b has n = 4 and gives ZT_ITEM with
        // collection a and item b; /collections/a/b is a 404.
        req->route = n == 1 ? ZT_COLLECTIONS : n == 2 ? ZT_COLLECTION : n == 3 ? ZT_ITEMS : ZT_ITEM;
        if (n >= 2)
            req->collection = parts[1];
        if (n == 4)
            req->item = parts[3];
    } else
        return fail(err, 404, "NotFound", "no such resource: " + path);
    // The method is looked at after the path, so an unknown path is a 404 whatever the method.
    // HEAD does not appear because ZT_ReadRequest has already made it GET.
    if (req->method == "GET" || req->method == "OPTIONS" ||
        (req->method == "POST" && req->route == ZT_SEARCH))
        return 0;
    err->allow = req->route == ZT_SEARCH ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, OPTIONS";
    return fail(err, 405, "MethodNotAllowed",
                "method " + req->method + " not allowed on " + (path.empty() ? "/" : path));
}

// Reads and drops the body the server states, at most QV_CGI_MAX_UNREAD bytes, when the request
// is answered without it: a server whose program leaves a body unread may fail the request.
static void dropBody(void) {
    // strtoll gives 0 for a missing or unreadable length and the largest value for one too long;
    // the clamp brings both, and a negative length, into the range read here.
    long long left = std::clamp(strtoll(QV_Getenv("CONTENT_LENGTH"), nullptr, 10), 0LL,
                                (long long)QV_CGI_MAX_UNREAD);
    char buf[4096];
    while (left > 0) {
        // Never asks for more than the stated length: a CGI server need not signal the end of
        // input after the body, and a read past it could wait for ever.
        size_t n = fread(buf, 1, (size_t)std::min(left, (long long)sizeof buf), stdin);
        if (n == 0)
            break;
        left -= (long long)n;
    }
}

// Takes the body only as JSON of a stated, bounded length. The refusals made before reading call
// dropBody themselves, because ZT_ReadRequest returns this result directly.
static int readBody(ZT_Request *req, ZT_Error *err) {
    const char *type = QV_Getenv("CONTENT_TYPE");
    // Whatever follows the 16 characters must be the end or a parameter: "application/json;
    // charset=utf-8" passes, "application/jsonx" does not. type[16] is read only once those 16
    // have matched, so it is within the text.
    if (strncasecmp(type, "application/json", 16) != 0 || (type[16] && type[16] != ';')) {
        dropBody();
        return fail(err, 400, "InvalidParameterValue",
                    std::string("bad Content-Type: ") + type + " (want application/json)");
    }
    const char *lengthText = QV_Getenv("CONTENT_LENGTH");
    char *end;
    // strtoll sets errno on overflow but does not clear it, so an older value would look like one.
    errno = 0;
    long long length = strtoll(lengthText, &end, 10);
    // No digits at all, as with a missing length, leaves end at the start of the text. The upper
    // bound is tested before the buffer is allocated, which keeps that buffer within ZT_MAX_BODY.
    if (end == lengthText || *end || errno == ERANGE || length < 0 || length > ZT_MAX_BODY) {
        dropBody();
        return fail(err, 400, "InvalidParameterValue",
                    std::string("bad Content-Length: ") + lengthText + " (want at most " +
                        std::to_string((int)ZT_MAX_BODY) + " bytes)");
    }
    // A length of 0 reads nothing and then fails as JSON, so an empty body is refused rather than
    // taken as a search without parameters.
    std::string text((size_t)length, '\0');
    if (fread(text.data(), 1, text.size(), stdin) != text.size())
        return fail(err, 400, "InvalidParameterValue", "the body ends before Content-Length");
    // With exceptions off, bad JSON comes back as a discarded value, tested next.
    req->body = json::parse(text, nullptr, false);
    if (req->body.is_discarded() || !req->body.is_object())
        return fail(err, 400, "InvalidParameterValue", "the body is not a JSON object");
    return 0;
}

static int readRequest(ZT_Request *req, ZT_Error *err) {
    // The places come first, so req->places is filled even when the path or method is refused.
    if (readPlaces(&req->places, err) < 0 || readRoute(QV_Getenv("PATH_INFO"), req, err) < 0)
        return -1;
    const char *query = QV_Getenv("QUERY_STRING");
    // Measured on the raw text, before any pair is copied or decoded.
    if (strlen(query) > ZT_MAX_QUERY)
        return fail(err, 400, "InvalidParameterValue", "the query is too long");
    readPairs(query, &req->pairs);
    // Refused rather than ignored, so that a search never has parameters from two sources.
    if (req->method == "POST" && !req->pairs.empty())
        return fail(err, 400, "InvalidParameterValue",
                    "a POST search takes its parameters in the body, not the query");
    return 0;
}

int ZT_ReadRequest(ZT_Request *req, ZT_Error *err) {
    req->method = QV_Getenv("REQUEST_METHOD");
    // HEAD asks for the GET answer's head; the server sends no body with it.
    if (req->method == "HEAD")
        req->method = "GET";
    int rc = readRequest(req, err);
    // Only a POST accepted so far goes on to readBody. Any other outcome, a failed POST or a GET
    // that came with a body included, empties standard input here.
    if (rc < 0 || req->method != "POST") {
        dropBody();
        return rc;
    }
    return readBody(req, err);
}

// A whole decimal number, or a number as JSON writes it: read whole, finite.
static bool readNumber(const std::string &text, double *v) {
    // strtod would skip leading blanks, so they are refused beforehand; trailing ones are caught
    // by the test of *end.
    if (text.empty() || isspace((unsigned char)text[0]))
        return false;
    char *end;
    *v = strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and overflows 1e999 to infinity; isfinite refuses these,
    // which JSON could not hold as numbers.
    return *end == '\0' && isfinite(*v);
}

// Empty parts are kept: "a,,b" gives three parts and "" gives one. The readers then refuse them,
// so a stray comma is an error and not silently dropped.
static std::vector<std::string> splitAtCommas(const std::string &text) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
        parts.push_back(text.substr(at, comma - at));
    parts.push_back(text.substr(at));
    return parts;
}

// The JSON value a POST body would hold for the GET text of parameter p; a value the parameter
// cannot be (a number that is not one, a geometry that is no JSON) gives a discarded value.
static json fromQueryText(const ZT_Param &p, const std::string &text) {
    std::string name = p.name;
    if (name == "bbox") {
        json numbers = json::array();
        for (const std::string &part : splitAtCommas(text)) {
            double v;
            // One bad number discards the whole box, which readBbox reports as "not numbers".
            if (!readNumber(part, &v))
                return json(json::value_t::discarded);
            numbers.push_back(v);
        }
        return numbers;
    }
    if (name == "limit") {
        char *end;
        errno = 0;
        long long v = strtoll(text.c_str(), &end, 10);
        // The first character must be a digit because strtoll would also take a sign or leading
        // blanks: "+5" and " 5" are discarded.
        if (text.empty() || !isdigit((unsigned char)text[0]) || *end || errno == ERANGE)
            return json(json::value_t::discarded);
        return v;
    }
    if (name == "collections" || name == "ids") {
        json names = json::array();
        for (const std::string &part : splitAtCommas(text))
            names.push_back(part);
        return names;
    }
    if (name == "intersects")
        return json::parse(text, nullptr, false);
    // What remains, datetime and token, is a string in a POST body too.
    return text;
}

static int readBbox(const ZT_Param &p, const json &v, ZT_Search *s, ZT_Error *err) {
    if (!v.is_array() || (v.size() != 4 && v.size() != 6))
        return badParameter(err, p, v.is_discarded() ? "not numbers" : shown(v));
    std::vector<double> n;
    for (const json &x : v) {
        if (!x.is_number())
            return badParameter(err, p, shown(v));
        n.push_back(x.get<double>());
    }
    // The heights of a box in three dimensions are left out: footprints lie on the ground.
    size_t half = n.size() / 2;
    // The second corner begins at half the size. With 4 numbers east and north are n[2] and n[3];
    // with 6 they are n[3] and n[4], and the heights n[2] and n[5] are passed over.
    double w = n[0], south = n[1], e = n[half], north = n[half + 1];
    // West is not compared with east, since 170,-10,-170,10 is a valid box across 180 degrees.
    if (!(fabs(w) <= 180 && fabs(e) <= 180 && fabs(south) <= 90 && fabs(north) <= 90 &&
          south <= north))
        return badParameter(err, p, shown(v));
    CatShape shape;
    if (catRectFromRequest(w, south, e, north, &shape) < 0)
        return badParameter(err, p, QV_Errstr);
    s->query.shapes.push_back(shape);
    // Tells ZT_ReadSearch that a place was given, so that it does not add the whole sphere.
    s->selection = true;
    return 0;
}

// One end of a datetime interval: an open end is .. or nothing.
static int readInstant(const ZT_Param &p, const std::string &text, CatTimeRounding rounding,
                       long long open, long long *t, ZT_Error *err) {
    // The caller chooses what open means: LLONG_MIN for a start, LLONG_MAX for an end.
    if (text.empty() || text == "..") {
        *t = open;
        return 0;
    }
    if (catParseRfc3339(text.c_str(), rounding, t) < 0)
        return badParameter(err, p, text + ": " + QV_Errstr);
    return 0;
}

static int readDatetime(const ZT_Param &p, const json &v, ZT_Search *s, ZT_Error *err) {
    if (!v.is_string())
        return badParameter(err, p, shown(v));
    // A reference into v rather than a copy; v outlives this call.
    const std::string &text = v.get_ref<const std::string &>();
    size_t slash = text.find('/');
    CatQuery &q = s->query;
    // A range read so holds every instant the text names: its start floored, its end ceiled.
    if (slash == std::string::npos) {
        // readInstant would take these texts as an open end, so a lone one is refused before it is
        // asked.
        if (text.empty() || text == "..")
            return badParameter(err, p, "\"" + text + "\"");
        return readInstant(p, text, CAT_TIME_FLOOR, LLONG_MIN, &q.start, err) < 0 ||
                       readInstant(p, text, CAT_TIME_CEIL, LLONG_MAX, &q.end, err) < 0
                   ? -1
                   : 0;
    }
    std::string from = text.substr(0, slash), to = text.substr(slash + 1);
    // More than one slash is no interval. Only the second half can hold another, since the text
    // was cut at the first.
    if (to.find('/') != std::string::npos)
        return badParameter(err, p, text);
    if (readInstant(p, from, CAT_TIME_FLOOR, LLONG_MIN, &q.start, err) < 0 ||
        readInstant(p, to, CAT_TIME_CEIL, LLONG_MAX, &q.end, err) < 0)
        return -1;
    // "/" and "../.." arrive here with both limits still open and would bound nothing.
    if (q.start == LLONG_MIN && q.end == LLONG_MAX)
        return badParameter(err, p, text + ": both ends open");
    // Equal ends pass: such an interval is a single instant.
    if (q.start > q.end)
        return badParameter(err, p, text + ": the start is after the end");
    return 0;
}

static int readNames(const ZT_Param &p, const json &v, std::vector<std::string> *names,
                     ZT_Error *err) {
    if (!v.is_array())
        return badParameter(err, p, shown(v));
    for (const json &x : v) {
        // An empty name is refused, so collections= and ids=a,,b are errors. An empty array in a
        // POST body has nothing to refuse and adds no name.
        if (!x.is_string() || x.get_ref<const std::string &>().empty())
            return badParameter(err, p, shown(v));
        names->push_back(x.get<std::string>());
    }
    return 0;
}

static int readLimit(const ZT_Param &p, const json &v, ZT_Search *s, ZT_Error *err) {
    // A JSON 5.0 is not an integer value here and is refused, as is 0. The type is tested before
    // the conversion.
    if (!v.is_number_integer() || v.get<long long>() < 1)
        return badParameter(err, p, v.is_discarded() ? "not a whole number" : shown(v));
    // limit=20000 becomes 10000 and is no error.
    s->query.limit = std::min(v.get<long long>(), (long long)ZT_MAX_LIMIT);
    return 0;
}

static int readValue(const ZT_Param &p, const json &v, ZT_Search *s, ZT_Error *err) {
    std::string name = p.name;
    if (name == "bbox")
        return readBbox(p, v, s, err);
    if (name == "datetime")
        return readDatetime(p, v, s, err);
    if (name == "intersects") {
        // GET text that parses to another JSON value, such as 5, is stopped here, so
        // catGeoJsonSelection is only handed objects.
        if (!v.is_object())
            return badParameter(err, p, v.is_discarded() ? "not JSON" : shown(v));
        if (catGeoJsonSelection(v, &s->query) < 0)
            return badParameter(err, p, QV_Errstr);
        s->selection = true;
        return 0;
    }
    if (name == "collections")
        return readNames(p, v, &s->query.collections, err);
    if (name == "ids")
        return readNames(p, v, &s->ids, err);
    if (name == "limit")
        return readLimit(p, v, s, err);
    // Only token is left by now. The type test must come first, as get<std::string> throws for any
    // other type.
    if (!v.is_string() || ZT_ReadToken(v.get<std::string>(), &s->key) < 0)
        return badParameter(err, p, shown(v));
    return 0;
}

// The name must also belong to the resource: intersects under ZT_ITEMS finds nothing and is
// reported as unknown.
static const ZT_Param *findParam(const std::string &name, unsigned use) {
    for (const ZT_Param *p = ZT_Params; p->name; ++p)
        if (name == p->name && (p->use & use))
            return p;
    return nullptr;
}

int ZT_ReadSearch(const ZT_Request &req, ZT_Search *s, ZT_Error *err) {
    unsigned use = req.route == ZT_ITEMS ? ZT_FOR_ITEMS : ZT_FOR_SEARCH;
    // Set before the parameters are read, so that a given limit replaces it.
    s->query.limit = ZT_DEFAULT_LIMIT;
    std::vector<std::string> seen;
    auto take = [&](const std::string &name, const json &value, bool fromQuery) {
        const ZT_Param *p = findParam(name, use);
        if (!p)
            return fail(err, 400, "InvalidParameterValue", "unknown parameter: " + name);
        // A JSON object holds each key once, so this can only arise from GET pairs.
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return fail(err, 400, "InvalidParameterValue", "bad " + name + ": given twice");
        seen.push_back(name);
        // A GET value travels as a JSON string and is converted to the parameter's own type here;
        // a body value already has it.
        json v = fromQuery ? fromQueryText(*p, value.get<std::string>()) : value;
        return readValue(*p, v, s, err);
    };
    if (req.method == "POST") {
        for (const auto &[name, value] : req.body.items())
            if (take(name, value, false) < 0)
                return -1;
    } else
        for (const auto &[name, value] : req.pairs) {
            if (take(name, value, true) < 0)
                return -1;
            // The text is kept as given, not as read: limit=20000 stays so in the pairs while
            // query.limit is 10000.
            if (name != "token")
                s->pairs.push_back({name, value});
        }
    auto given = [&](const char *name) {
        return std::find(seen.begin(), seen.end(), name) != seen.end();
    };
    // Tested after the loop because the two may come in either order. By then both have been added
    // to the query, so *s is not fit for use after a failure.
    if (given("bbox") && given("intersects"))
        return fail(err, 400, "InvalidParameterValue",
                    "bad intersects: not with bbox (want one of bbox and intersects)");
    // The items resource takes no collections parameter, so this overwrites nothing the request
    // gave.
    if (req.route == ZT_ITEMS)
        s->query.collections = {req.collection};
    // Without a place the search is of the whole sphere.
    if (!s->selection) {
        CatShape all;
        catRectFromRequest(-180, -90, 180, 90, &all);
        // s->selection stays false, so a caller can still tell this from a box given in the
        // request.
        s->query.shapes.push_back(all);
    }
    return 0;
}

// A forward key with start 1700 and id a:b gives next:1700:a:b. The id goes last and unescaped,
// because ZT_ReadToken splits at the first colon after the start only.
std::string ZT_TokenOf(const ZT_PageKey &key) {
    return (key.back ? "prev:" : "next:") + std::to_string(key.start) + ":" + key.id;
}

int ZT_ReadToken(const std::string &token, ZT_PageKey *key) {
    // Searching backwards from position 0 can match only at the beginning, so this is a prefix
    // test. Both prefixes are 5 characters long, which the offsets below rely on.
    bool back = token.rfind("prev:", 0) == 0;
    if (!back && token.rfind("next:", 0) != 0)
        return -1;
    size_t colon = token.find(':', 5);
    // Refuses a token without a second colon, with an empty start (next::a) or with an empty id
    // (next:12:).
    if (colon == std::string::npos || colon == 5 || colon + 1 == token.size())
        return -1;
    std::string start = token.substr(5, colon - 5);
    char *end;
    errno = 0;
    long long t = strtoll(start.c_str(), &end, 10);
    // A negative start is valid, since ZT_TokenOf may write one. A lone "-" converts nothing and
    // leaves end on the sign, so it is refused.
    if (*end || errno == ERANGE || !(isdigit((unsigned char)start[0]) || start[0] == '-'))
        return -1;
    // The key is written only after the last check, so a refused token leaves it as it was.
    key->given = true;
    key->back = back;
    key->start = t;
    key->id = token.substr(colon + 1);
    return 0;
}
