// zelstac's answers: the landing page, conformance, the collections, pages of Items and single
// Items, each a JSON document with its content type; the JSON error bodies; and the whole request.
#pragma once

#include "ZT_Request.h"

#include "catSearch.h"

#include <stdio.h>

#include <string>

// The conformance classes the API declares, on the landing page and at /conformance.
extern const char *const ZT_ConformsTo[];

// The content types of the answers.
extern const char *const ZT_JSON, *const ZT_GEOJSON, *const ZT_OPENAPI_JSON;

// Writes status (200 leaves the status line out), Allow when allow is given, the header that lets
// pages of any origin read the answer, the content type, an empty line and body with a closing
// newline, in one piece. 0, or -1 when the output cannot be written.
int ZT_WriteAnswer(int status, const char *type, const std::string &body, FILE *out,
                   const std::string &allow = "");

// The JSON error body {"code", "description"} of err.
std::string ZT_ErrorBody(const ZT_Error &err);

// The landing page: a Catalog with conformsTo, its links (self, root, service-desc, conformance,
// data, search by GET and by POST) and a child link for each collection of meta.
std::string ZT_LandingPage(const CatStacPlaces &places, const CatMeta &meta);

// {"conformsTo": [...]}
std::string ZT_Conformance(void);

// The Collection of number cid in meta, with its extent and item count ("item_count") from
// extents (catCollectionExtents; the whole sphere and an open interval where it has none) and its
// links (self, root, parent, items).
std::string ZT_Collection(const CatStacPlaces &places, const CatMeta &meta,
                          const std::vector<CatExtent> &extents, int cid);

// {"collections": [...], "links": [...]}: every collection of meta, by name.
std::string ZT_Collections(const CatStacPlaces &places, const CatMeta &meta,
                           const std::vector<CatExtent> &extents);

// The number of the collection named name in meta, or -1.
int ZT_CollectionNumber(const CatMeta &meta, const std::string &name);

// Runs the search s of req against store and writes the page, an ItemCollection, into *body:
// numberMatched, numberReturned, the features in the order of start, then id, and the links self,
// root, next (on every page but the last) and prev (on every page but the first); for the items of
// one collection also its links. 0, or -1 with the reason recorded (QV_Err).
int ZT_SearchPage(CatStore *store, const ZT_Request &req, const ZT_Search &s, std::string *body);

// The Item itemId of collection, into *body; 0, 1 when the collection has no such item, or -1 with
// the reason recorded.
int ZT_ItemPage(CatStore *store, const ZT_Request &req, std::string *body);

// Ends the process with the JSON 500 answer for reason and the low-level error recorded (QV_Err):
// a die handler (QV_SetDieHandler).
[[noreturn]] void ZT_DieHandler(const char *reason);

// The whole request: die handler, setup, request, catalogue, answer. 0, or dies.
int ZT_Main(void);
