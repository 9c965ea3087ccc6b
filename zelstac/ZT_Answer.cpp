// zelstac's documents and the request as a whole. The small documents are built with the JSON
// library; a page of Items is written as text, Item by Item, since it may hold 10,000. Paging goes
// by key: a page's token names the start and id of the item it follows (or precedes), so a page
// neither repeats nor skips an item when the catalogue is replaced between two requests.
#include "ZT_Answer.h"

#include "ZT_OpenApi.h"

#include "ZS_Search.h"
#include "catStacItem.h"
#include "catTime.h"

#include "QV.h"
#include "QV_Cgi.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

using json = nlohmann::ordered_json;

const char *const ZT_ConformsTo[] = {
    "https://api.stacspec.org/v1.0.0/core",
    "https://api.stacspec.org/v1.0.0/item-search",
    "https://api.stacspec.org/v1.0.0/collections",
    "https://api.stacspec.org/v1.0.0/ogcapi-features",
    "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/core",
    "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/geojson",
    "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/oas30",
    nullptr,
};

const char *const ZT_JSON = "application/json";
const char *const ZT_GEOJSON = "application/geo+json";
const char *const ZT_OPENAPI_JSON = "application/vnd.oai.openapi+json;version=3.0";

static const char *statusText(int status) {
    switch (status) {
    case 400:
        return "400 Bad Request";
    case 404:
        return "404 Not Found";
    case 204:
        return "204 No Content";
    case 405:
        return "405 Method Not Allowed";
    default:
        return "500 Internal Server Error";
    }
}

// The catalogue is public: every answer may be read by a page of any origin, so that STAC clients
// running in browsers can use the API.
static std::string answerHead(int status, const char *type, const std::string &allow) {
    std::string text;
    if (status != 200)
        text = std::string("Status: ") + statusText(status) + "\n";
    if (!allow.empty())
        text += "Allow: " + allow + "\n";
    text += "Access-Control-Allow-Origin: *\n";
    return text + "Content-type: " + type + "\n\n";
}

static std::string answerText(int status, const char *type, const std::string &body,
                              const std::string &allow = "") {
    return answerHead(status, type, allow) + body + "\n";
}

int ZT_WriteAnswer(int status, const char *type, const std::string &body, FILE *out,
                   const std::string &allow) {
    // The body, which a page of 10,000 Items makes megabytes long, is written as it stands.
    std::string head = answerHead(status, type, allow);
    if (fwrite(head.data(), 1, head.size(), out) != head.size() ||
        fwrite(body.data(), 1, body.size(), out) != body.size() || fputc('\n', out) == EOF ||
        fflush(out) != 0)
        return -1;
    return 0;
}

std::string ZT_ErrorBody(const ZT_Error &err) {
    return json{{"code", err.code}, {"description", err.description}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

static json link(const char *rel, const std::string &href, const char *type) {
    return json{{"rel", rel}, {"href", href}, {"type", type}};
}

// A collection's place in the API, its name percent-encoded.
static std::string collectionUrl(const CatStacPlaces &places, const std::string &name) {
    std::string url = places.api + "/collections/";
    catStacPercentEncode(name, &url);
    return url;
}

std::string ZT_LandingPage(const CatStacPlaces &places, const CatMeta &meta) {
    json conforms = json::array();
    for (const char *const *c = ZT_ConformsTo; *c; ++c)
        conforms.push_back(*c);
    json links = json::array({link("self", places.api + "/", ZT_JSON),
                              link("root", places.api + "/", ZT_JSON),
                              link("service-desc", places.api + "/api", ZT_OPENAPI_JSON),
                              link("conformance", places.api + "/conformance", ZT_JSON),
                              link("data", places.api + "/collections", ZT_JSON)});
    for (const char *method : {"GET", "POST"}) {
        json search = link("search", places.api + "/search", ZT_GEOJSON);
        search["method"] = method;
        links.push_back(search);
    }
    std::vector<std::string> names = meta.collections;
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        json child = link("child", collectionUrl(places, name), ZT_JSON);
        child["title"] = name;
        links.push_back(child);
    }
    json page = {{"type", "Catalog"},
                 {"stac_version", "1.0.0"},
                 {"id", "zelmaps"},
                 {"title", "zelmaps granules"},
                 {"description", "The granules of the catalogue, searched by place, time, "
                                 "collection and id."},
                 {"conformsTo", conforms},
                 {"links", links}};
    return page.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ZT_Conformance(void) {
    json conforms = json::array();
    for (const char *const *c = ZT_ConformsTo; *c; ++c)
        conforms.push_back(*c);
    return json{{"conformsTo", conforms}}.dump();
}

static json collectionDoc(const CatStacPlaces &places, const CatMeta &meta,
                          const std::vector<CatExtent> &extents, int cid) {
    const std::string &name = meta.collections[(size_t)cid];
    std::string url = collectionUrl(places, name);
    // A catalogue that keeps no extents gives the whole sphere and an open interval.
    json bbox = {-180.0, -90.0, 180.0, 90.0}, interval = {nullptr, nullptr};
    const CatExtent *e = (size_t)cid < extents.size() ? &extents[(size_t)cid] : nullptr;
    if (e && e->count > 0) {
        CatBox b = catExtentBox(*e);
        double east = b.w + b.width > 180 ? b.w + b.width - 360 : b.w + b.width;
        bbox = {b.w, b.s, east, b.n};
        interval = {catFormatTime(e->start), catFormatTime(e->end)};
    }
    json doc = {
        {"type", "Collection"},
        {"stac_version", "1.0.0"},
        {"id", name},
        {"title", name},
        {"description", "The granules of the collection " + name + "."},
        {"license", "proprietary"},
        {"extent",
         {{"spatial", {{"bbox", json::array({bbox})}}},
          {"temporal", {{"interval", json::array({interval})}}}}},
        {"links", json::array({link("self", url, ZT_JSON), link("root", places.api + "/", ZT_JSON),
                               link("parent", places.api + "/", ZT_JSON),
                               link("items", url + "/items", ZT_GEOJSON)})}};
    if (e)
        doc["item_count"] = e->count;
    return doc;
}

std::string ZT_Collection(const CatStacPlaces &places, const CatMeta &meta,
                          const std::vector<CatExtent> &extents, int cid) {
    return collectionDoc(places, meta, extents, cid)
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ZT_Collections(const CatStacPlaces &places, const CatMeta &meta,
                           const std::vector<CatExtent> &extents) {
    std::vector<int> cids;
    for (int cid = 0; cid < (int)meta.collections.size(); ++cid)
        cids.push_back(cid);
    std::sort(cids.begin(), cids.end(),
              [&](int a, int b) { return meta.collections[a] < meta.collections[b]; });
    json list = json::array();
    for (int cid : cids)
        list.push_back(collectionDoc(places, meta, extents, cid));
    json doc = {{"collections", list},
                {"links", json::array({link("self", places.api + "/collections", ZT_JSON),
                                       link("root", places.api + "/", ZT_JSON),
                                       link("parent", places.api + "/", ZT_JSON)})}};
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

int ZT_CollectionNumber(const CatMeta &meta, const std::string &name) {
    for (size_t k = 0; k < meta.collections.size(); ++k)
        if (meta.collections[k] == name)
            return (int)k;
    return -1;
}

// How many granules come before the key in the order of start, then id, and, when inclusive, the
// key's own: the granules of the key's start second are found by id in a binary search.
static int keyPosition(CatStore *store, const ZT_PageKey &key, bool inclusive, long long *count) {
    long long lo, hi, last = catStoreMeta(store).count + 1;
    if (catFirstGidFrom(store, key.start, &lo) < 0)
        return -1;
    if (key.start == LLONG_MAX)
        hi = last;
    else if (catFirstGidFrom(store, key.start + 1, &hi) < 0)
        return -1;
    lo = std::min(lo, last), hi = std::min(hi, last);
    std::vector<CatFetched> one;
    while (lo < hi) {
        long long mid = lo + (hi - lo) / 2;
        if (catFetch(store, {mid}, CAT_FETCH_ID, &one) < 0)
            return -1;
        int order = one[0].id.compare(key.id);
        if (order < 0 || (inclusive && order == 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    *count = lo - 1;
    return 0;
}

// The matches of an id search: each id's granule when it has one and it meets the rest of the
// query, by number. catFetch vouches for their collection numbers.
static int idMatches(CatStore *store, const ZT_Search &s, std::vector<long long> *gids) {
    const CatQuery &q = s.query;
    const CatMeta &meta = catStoreMeta(store);
    for (const std::string &id : s.ids) {
        long long gid;
        if (catGidOfId(store, id, &gid) < 0)
            return -1;
        if (gid > 0)
            gids->push_back(gid);
    }
    std::sort(gids->begin(), gids->end());
    gids->erase(std::unique(gids->begin(), gids->end()), gids->end());
    std::vector<CatFetched> fetched;
    if (catFetch(store, *gids, s.selection ? CAT_FETCH_SHAPE : 0, &fetched) < 0)
        return -1;
    gids->clear();
    for (const CatFetched &f : fetched) {
        bool named = q.collections.empty() ||
                     std::find(q.collections.begin(), q.collections.end(),
                               meta.collections[(size_t)f.cid]) != q.collections.end();
        if (named && f.start <= q.end && f.end >= q.start &&
            (!s.selection || catMeetsQuery(q, f.footprint)))
            gids->push_back(f.gid);
    }
    return 0;
}

// The page of an id search, as catSearch gives a page of a search.
static int idPage(CatStore *store, const ZT_Search &s, const CatQuery &q, CatResult *result) {
    std::vector<long long> gids;
    if (idMatches(store, s, &gids) < 0)
        return -1;
    result->total = (long long)gids.size();
    result->names = catStoreMeta(store).collections;
    std::vector<long long> page;
    if (q.newest) {
        for (auto g = gids.rbegin(); g != gids.rend() && (long long)page.size() < q.limit; ++g)
            if (q.after <= 0 || *g < q.after)
                page.push_back(*g);
        std::reverse(page.begin(), page.end());
    } else
        for (long long g : gids)
            if (g > q.after && (long long)page.size() < q.limit)
                page.push_back(g);
    if (catFetch(store, page, CAT_FETCH_ID | CAT_FETCH_OUTLINE, &result->granules) < 0)
        return -1;
    if (q.newest)
        std::reverse(result->granules.begin(), result->granules.end());
    return 0;
}

// The href of the GET page that the token begins, with the request's own parameters.
static std::string pageHref(const ZT_Request &req, const ZT_Search &s, const std::string &token) {
    std::string href = req.places.api + (req.route == ZT_ITEMS ? "/collections/" : "/search");
    if (req.route == ZT_ITEMS) {
        catStacPercentEncode(req.collection, &href);
        href += "/items";
    }
    char sep = '?';
    for (const auto &[name, value] : s.pairs) {
        href += sep;
        catStacPercentEncode(name, &href);
        href += '=';
        catStacPercentEncode(value, &href);
        sep = '&';
    }
    if (!token.empty()) {
        href += sep;
        href += "token=";
        catStacPercentEncode(token, &href);
    }
    return href;
}

// The link to the page that key begins: for GET a URL, for POST the search's URL with the token
// to merge into the request's body.
static std::string pageLink(const ZT_Request &req, const ZT_Search &s, const char *rel,
                            const ZT_PageKey &key) {
    std::string token = ZT_TokenOf(key);
    json l = {{"rel", rel}, {"type", ZT_GEOJSON}};
    if (req.method == "POST") {
        l["href"] = req.places.api + "/search";
        l["method"] = "POST";
        l["body"] = {{"token", token}};
        l["merge"] = true;
    } else
        l["href"] = pageHref(req, s, token);
    return l.dump(-1, ' ', false, json::error_handler_t::replace);
}

int ZT_SearchPage(CatStore *store, const ZT_Request &req, const ZT_Search &s, std::string *body) {
    CatQuery q = s.query;
    long long limit = q.limit;
    // One more than the page, to learn whether another page lies beyond it.
    q.limit = limit + 1;
    if (s.key.given) {
        long long before;
        if (keyPosition(store, s.key, !s.key.back, &before) < 0)
            return -1;
        // Back: the granules before the key's, newest first, so the page ends next to it.
        q.newest = s.key.back;
        q.after = s.key.back ? before + 1 : before;
    }
    CatResult result;
    if (!s.ids.empty()) {
        if (idPage(store, s, q, &result) < 0)
            return -1;
    } else if (catSearch(store, q, &result) < 0)
        return -1;
    // A page going back comes newest first: turned round, the one beyond it is first.
    std::vector<CatFetched> &page = result.granules;
    if (s.key.back)
        std::reverse(page.begin(), page.end());
    bool beyond = (long long)page.size() > limit;
    if (beyond)
        page.erase(s.key.back ? page.begin() : page.end() - 1);
    // A page that a token began has the key's item on the side it came from.
    bool hasNext = s.key.back || beyond, hasPrev = s.key.back ? beyond : s.key.given;

    std::string &out = *body;
    size_t size = 512;
    for (const CatFetched &g : page)
        size += 1200 + 60 * g.footprint.lon.size();
    out.reserve(size);
    out += "{\"type\":\"FeatureCollection\",\"numberMatched\":";
    out += std::to_string(result.total);
    out += ",\"numberReturned\":";
    out += std::to_string(page.size());
    out += ",\"features\":[";
    for (size_t k = 0; k < page.size(); ++k) {
        const CatFetched &g = page[k];
        if (k)
            out += ',';
        catStacItemWrite(g, result.names[(size_t)g.cid], req.places, &out);
    }
    out += "],\"links\":[";
    std::string self = req.method == "POST"
                           ? req.places.api + "/search"
                           : pageHref(req, s, s.key.given ? ZT_TokenOf(s.key) : "");
    out += link("self", self, ZT_GEOJSON).dump();
    out += ',';
    out += link("root", req.places.api + "/", ZT_JSON).dump();
    if (req.route == ZT_ITEMS) {
        std::string url = collectionUrl(req.places, req.collection);
        out += ',';
        out += link("collection", url, ZT_JSON).dump();
        out += ',';
        out += link("parent", url, ZT_JSON).dump();
    }
    if (hasNext && !page.empty()) {
        ZT_PageKey next{true, false, page.back().start, page.back().id};
        out += ',';
        out += pageLink(req, s, "next", next);
    }
    if (hasPrev && !page.empty()) {
        ZT_PageKey prev{true, true, page.front().start, page.front().id};
        out += ',';
        out += pageLink(req, s, "prev", prev);
    }
    out += "]}";
    return 0;
}

int ZT_ItemPage(CatStore *store, const ZT_Request &req, std::string *body) {
    const CatMeta &meta = catStoreMeta(store);
    long long gid;
    if (catGidOfId(store, req.item, &gid) < 0)
        return -1;
    if (gid == 0)
        return 1;
    std::vector<CatFetched> fetched;
    if (catFetch(store, {gid}, CAT_FETCH_ID | CAT_FETCH_OUTLINE, &fetched) < 0)
        return -1;
    const CatFetched &g = fetched[0];
    if (meta.collections[(size_t)g.cid] != req.collection)
        return 1;
    catStacItemWrite(g, req.collection, req.places, body);
    return 0;
}

static std::string serverErrorAnswer(const char *reason, int eno, const char *errstr) {
    ZT_Error err;
    err.status = 500;
    err.code = "ServerError";
    err.description = reason;
    if (*errstr)
        err.description += std::string(": ") + errstr;
    if (eno)
        err.description += " (" + std::to_string(eno) + ")";
    return answerText(500, ZT_JSON, ZT_ErrorBody(err));
}

void ZT_DieHandler(const char *reason) {
    std::string text = serverErrorAnswer(reason, QV_Errno, QV_Errstr);
    fputs(text.c_str(), stdout);
    fflush(stdout);
    exit(-1);
}

// An SQLite catalogue is read through a mapping of its file, which only a file cut short in place
// under a search can break: that ends the request with the 500 answer saying so.
static void dieOnBusError(void) {
    std::string answer =
        serverErrorAnswer("the catalogue file changed while it was read", 0, strsignal(SIGBUS));
    QV_CgiAnswerOnSignal(SIGBUS, answer.data(), answer.size());
}

// Writes the answer or dies saying that it could not.
static int answer(int status, const char *type, const std::string &body,
                  const std::string &allow = "") {
    if (ZT_WriteAnswer(status, type, body, stdout, allow) < 0)
        QV_Die(0, "couldn't write the answer");
    return 0;
}

static int answerError(const ZT_Error &err) {
    return answer(err.status, ZT_JSON, ZT_ErrorBody(err), err.allow);
}

// The answer to a browser's preflight of a request from another origin: any of the methods, with
// a JSON body, asked again after a day at most.
static int answerPreflight(void) {
    const char *text = "Status: 204 No Content\nAccess-Control-Allow-Origin: *\n"
                       "Access-Control-Allow-Methods: GET, HEAD, POST, OPTIONS\n"
                       "Access-Control-Allow-Headers: Content-Type\n"
                       "Access-Control-Max-Age: 86400\n\n";
    if (fputs(text, stdout) < 0 || fflush(stdout) != 0)
        QV_Die(0, "couldn't write the answer");
    return 0;
}

int ZT_Main(void) {
    QV_SetDieHandler(ZT_DieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    ZT_Request req;
    ZT_Error err;
    if (ZT_ReadRequest(&req, &err) < 0)
        return answerError(err);
    if (req.method == "OPTIONS")
        return answerPreflight();
    ZT_Search search;
    bool searching = req.route == ZT_SEARCH || req.route == ZT_ITEMS;
    if (searching && ZT_ReadSearch(req, &search, &err) < 0)
        return answerError(err);
    if (!searching && !req.pairs.empty()) {
        err = {400, "InvalidParameterValue", "unknown parameter: " + req.pairs[0].first, ""};
        return answerError(err);
    }
    if (req.route == ZT_CONFORMANCE)
        return answer(200, ZT_JSON, ZT_Conformance());
    if (req.route == ZT_OPENAPI)
        return answer(200, ZT_OPENAPI_JSON, ZT_OpenApiDocument(req.places));

    dieOnBusError();
    CatKind kind;
    std::string target = ZS_CatalogueTarget(&kind);
    CatStore *store = catOpenAs(kind, target.c_str());
    if (!store)
        QV_Die(-1, "couldn't open the catalogue");
    const CatMeta &meta = catStoreMeta(store);
    int cid = req.collection.empty() ? -1 : ZT_CollectionNumber(meta, req.collection);
    if (!req.collection.empty() && cid < 0) {
        catClose(store);
        err = {404, "NotFound", "no such collection: " + req.collection, ""};
        return answerError(err);
    }
    std::string body;
    const char *type = ZT_JSON;
    int rc = 0;
    std::vector<CatExtent> extents;
    if ((req.route == ZT_COLLECTIONS || req.route == ZT_COLLECTION) &&
        catCollectionExtents(store, &extents) < 0)
        QV_Die(-1, "couldn't read the collections");
    switch (req.route) {
    case ZT_LANDING:
        body = ZT_LandingPage(req.places, meta);
        break;
    case ZT_COLLECTIONS:
        body = ZT_Collections(req.places, meta, extents);
        break;
    case ZT_COLLECTION:
        body = ZT_Collection(req.places, meta, extents, cid);
        break;
    case ZT_ITEM:
        type = ZT_GEOJSON;
        rc = ZT_ItemPage(store, req, &body);
        break;
    default:
        type = ZT_GEOJSON;
        rc = ZT_SearchPage(store, req, search, &body);
        break;
    }
    if (rc < 0)
        QV_Die(-1, "couldn't search the catalogue");
    catClose(store);
    if (rc > 0) {
        err = {404, "NotFound", "no such item in " + req.collection + ": " + req.item, ""};
        return answerError(err);
    }
    return answer(200, type, body);
}
