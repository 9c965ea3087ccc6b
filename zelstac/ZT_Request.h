// zelstac's request: the method, the resource the path names, where the API lives (absolute URLs
// built from the request), and the item-search parameters read from the query or a JSON body into
// a plain record, each refusal an error record that names the parameter.
#pragma once

#include "catSearch.h"
#include "catStacItem.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The page sizes: what a request without limit gets, and the most one page holds (a larger limit
// is served as this one, as the standard asks).
enum { ZT_DEFAULT_LIMIT = 10, ZT_MAX_LIMIT = 10000 };

// The longest query and JSON body read; servers refuse longer requests before the program runs.
enum { ZT_MAX_QUERY = 65536, ZT_MAX_BODY = 1 << 20 };

// An answer that is not the resource: the status (400, 404, 405, 500) and the JSON error body's
// code and description.
struct ZT_Error {
    int status = 0;
    std::string code, description;
    std::string allow; // for a 405: the methods the resource takes
};

// The resources of the API, by the path after the API's own.
enum ZT_Route {
    ZT_LANDING,     // "" or "/"
    ZT_CONFORMANCE, // /conformance
    ZT_OPENAPI,     // /api
    ZT_COLLECTIONS, // /collections
    ZT_COLLECTION,  // /collections/{id}
    ZT_ITEMS,       // /collections/{id}/items
    ZT_ITEM,        // /collections/{id}/items/{itemId}
    ZT_SEARCH       // /search
};

struct ZT_Request {
    std::string method; // GET or POST
    ZT_Route route = ZT_LANDING;
    std::string collection, item; // the path's {id} and {itemId}, decoded
    CatStacPlaces places;         // the API's root and the picture programs' folder
    // The query's pairs, decoded, in order; for a POST search the body instead.
    std::vector<std::pair<std::string, std::string>> pairs;
    nlohmann::json body;
};

// Reads the request from the CGI environment (REQUEST_METHOD, PATH_INFO, QUERY_STRING,
// HTTP_HOST, HTTPS, SCRIPT_NAME, SERVER_NAME, SERVER_PORT) and, for POST, a JSON body from
// standard input (CONTENT_LENGTH bytes, at most ZT_MAX_BODY). 0, or -1 with *err filled: 404 for
// a path the API does not have, 405 for a method the resource does not take (GET, HEAD and
// OPTIONS, a preflight, everywhere; POST on /search), 400 for a host, query or body that cannot be
// read.
int ZT_ReadRequest(ZT_Request *req, ZT_Error *err);

// Where a page of a search begins: after the item of the key (start, id) going forward, or before
// it going back; the first page has no key.
struct ZT_PageKey {
    bool given = false, back = false;
    long long start = 0;
    std::string id;
};

// A search as the API was asked for it.
struct ZT_Search {
    CatQuery query; // the selection, collections, time range and limit
    std::vector<std::string> ids;
    bool selection = false; // bbox or intersects given: query holds what they select
    ZT_PageKey key;
    // The parameters as given, but the page's own token: GET pairs to repeat in links, and for
    // POST the body.
    std::vector<std::pair<std::string, std::string>> pairs;
};

// The parameters a resource takes.
enum ZT_ParamUse { ZT_FOR_SEARCH = 1, ZT_FOR_ITEMS = 2 };

// One parameter of the table that reads requests and writes the OpenAPI document.
struct ZT_Param {
    const char *name;
    unsigned use;            // ZT_FOR_SEARCH, ZT_FOR_ITEMS
    const char *schema;      // its OpenAPI schema, as JSON text
    const char *description; // for the OpenAPI document
    const char *want;        // what an error names as wanted
};

// The parameter table, ending with a null name.
extern const ZT_Param ZT_Params[];

// Reads the search of req (GET pairs or POST body; for ZT_ITEMS within req.collection, with the
// parameters the items resource takes) into *search. 0, or -1 with a 400 in *err naming the
// parameter: an unknown one, one given twice, a bad value, bbox with intersects.
int ZT_ReadSearch(const ZT_Request &req, ZT_Search *search, ZT_Error *err);

// The token of a page key, as the next and prev links carry it, and its reading: 0, or -1.
std::string ZT_TokenOf(const ZT_PageKey &key);
int ZT_ReadToken(const std::string &token, ZT_PageKey *key);
