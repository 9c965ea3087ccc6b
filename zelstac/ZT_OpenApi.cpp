// The OpenAPI document: the paths of the API, their parameters from ZT_Params, their answers and
// the error body. It is built with the JSON library: it is asked for once by a client, not per
// search.
#include "ZT_OpenApi.h"

#include "ZT_Answer.h"
#include "ZT_Request.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// An answer of the given description whose body has the content type and schema.
static json response(const char *description, const char *type, const json &schema) {
    // In a brace list, the JSON library makes an object when every element is a pair led by a
    // string, and an array otherwise. The doubled braces after "content" therefore give an object
    // keyed by the content type; with one pair fewer it would be an array.
    return json{{"description", description}, {"content", {{type, {{"schema", schema}}}}}};
}

// The name has to be a key of the schemas built in ZT_OpenApiDocument. Nothing checks it, so
// renaming a schema there leaves a dangling reference here.
static json ref(const char *name) {
    return json{{"$ref", std::string("#/components/schemas/") + name}};
}

// Holds the failures only; the get lambda of ZT_OpenApiDocument adds the 200 answer to the object
// returned.
static json errorResponses(bool badRequest) {
    json r = {{"404", response("No such resource.", ZT_JSON, ref("exception"))},
              {"500", response("The installation failed: no catalogue, or a damaged one.", ZT_JSON,
                               ref("exception"))}};
    if (badRequest)
        r["400"] =
            response("A bad parameter, named in the description.", ZT_JSON, ref("exception"));
    return r;
}

// OpenAPI demands required: true of a path parameter, and the name must match the one in braces in
// the path.
static json pathParameter(const char *name, const char *description) {
    return json{{"name", name},
                {"in", "path"},
                {"required", true},
                {"description", description},
                {"schema", {{"type", "string"}}}};
}

// The query parameters of a resource; for use ZT_FOR_SEARCH a POST body's properties instead
// when body is set.
static json parameters(unsigned use, bool body) {
    // The two shapes differ because a schema's properties are keyed by name while an operation's
    // parameters are a list. Setting the type first also gives {} or [] instead of null when no
    // row matches.
    json list = body ? json::object() : json::array();
    for (const ZT_Param *p = ZT_Params; p->name; ++p) {
        // use is a set of bits, so one row of the table can serve several resources.
        if (!(p->use & use))
            continue;
        // The table keeps each schema as JSON text; a malformed one throws here, when the document
        // is asked for.
        json schema = json::parse(p->schema);
        if (body) {
            // A property has no parameter object around it, so its description goes inside the
            // schema.
            schema["description"] = p->description;
            list[p->name] = schema;
            continue;
        }
        // GET carries arrays as texts separated by commas, the geometry as its JSON text.
        if (schema["type"] == "array")
            schema = {{"type", "array"}, {"items", schema["items"]}};
        // This precedes the array test below, so the geometry is described as a plain string and
        // gets no list style.
        if (std::string(p->name) == "intersects")
            schema = {{"type", "string"}};
        json param = {{"name", p->name},
                      {"in", "query"},
                      {"required", false},
                      {"description", p->description},
                      {"schema", schema}};
        // The default for form style is to repeat the name, a=1&a=2; explode false declares the
        // single text a=1,2.
        if (schema["type"] == "array") {
            param["style"] = "form";
            param["explode"] = false;
        }
        list.push_back(param);
    }
    return list;
}

std::string ZT_OpenApiDocument(const CatStacPlaces &places) {
    json ok = response("The document.", ZT_JSON, {{"type", "object"}});
    json page = response("A page of Items, an ItemCollection, with numberMatched and paging links.",
                         ZT_GEOJSON, ref("itemCollection"));
    // Serves the POST operation too. Members keep their order of insertion, so 200 is listed after
    // the errors.
    auto get = [&](const char *summary, const json &answer, bool badRequest) {
        json op = {{"summary", summary}, {"responses", errorResponses(badRequest)}};
        op["responses"]["200"] = answer;
        return op;
    };
    json paths;
    paths["/"]["get"] =
        get("The landing page, a Catalog with conformsTo and its links.", ok, false);
    paths["/conformance"]["get"] = get("The conformance classes.", ok, false);
    paths["/api"]["get"] =
        get("This document.",
            response("The OpenAPI document.", ZT_OPENAPI_JSON, {{"type", "object"}}), false);
    paths["/collections"]["get"] = get("Every collection.", ok, false);
    json collection = get("One collection.", ok, false);
    collection["parameters"] = {pathParameter("collectionId", "The collection's name.")};
    paths["/collections/{collectionId}"]["get"] = collection;
    json items = get("The items of one collection.", page, true);
    items["parameters"] = parameters(ZT_FOR_ITEMS, false);
    // Inserting at begin() needs an array, which parameters() returns even when it finds no row.
    items["parameters"].insert(items["parameters"].begin(),
                               pathParameter("collectionId", "The collection's name."));
    paths["/collections/{collectionId}/items"]["get"] = items;
    json item = get("One item.", response("The Item.", ZT_GEOJSON, {{"type", "object"}}), false);
    item["parameters"] = {pathParameter("collectionId", "The collection's name."),
                          pathParameter("itemId", "The item's id.")};
    paths["/collections/{collectionId}/items/{itemId}"]["get"] = item;
    json search = get("The items of every collection that meet the parameters.", page, true);
    search["parameters"] = parameters(ZT_FOR_SEARCH, false);
    paths["/search"]["get"] = search;
    json post = get("The same search, its parameters in a JSON body.", page, true);
    // The properties come from the same table rows as the GET parameters, so both forms of the
    // search offer the same names.
    post["requestBody"] = {
        {"required", true},
        {"content",
         {{ZT_JSON,
           {{"schema", {{"type", "object"}, {"properties", parameters(ZT_FOR_SEARCH, true)}}}}}}}};
    paths["/search"]["post"] = post;

    // A list of plain strings such as {"code", "description"} stays an array, as "required" needs;
    // doubling its braces would turn it into the object {"code": "description"}.
    json schemas = {
        {"exception",
         {{"type", "object"},
          {"required", {"code", "description"}},
          {"properties", {{"code", {{"type", "string"}}}, {"description", {{"type", "string"}}}}}}},
        {"itemCollection",
         {{"type", "object"},
          {"required", {"type", "features"}},
          {"properties",
           {{"type", {{"type", "string"}, {"enum", {"FeatureCollection"}}}},
            {"features", {{"type", "array"}, {"items", {{"type", "object"}}}}},
            {"numberMatched", {{"type", "integer"}, {"minimum", 0}}},
            {"numberReturned", {{"type", "integer"}, {"minimum", 0}}},
            {"links", {{"type", "array"}, {"items", {{"type", "object"}}}}}}}}}};
    // The paths above are relative to the server's url, the only part of the document that depends
    // on places. Its three braces give an array holding one object.
    json doc = {{"openapi", "3.0.3"},
                {"info",
                 {{"title", "zelmaps STAC API"},
                  {"version", "1.0.0"},
                  {"description", "The granule catalogue as a STAC API 1.0.0."}}},
                {"servers", {{{"url", places.api}}}},
                {"paths", paths},
                {"components", {{"schemas", schemas}}}};
    // Called without an error handler, dump() throws on text that is not UTF-8, so the table's
    // texts and places.api must be valid UTF-8.
    return doc.dump();
}
