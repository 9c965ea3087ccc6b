// zelsearch's request handling: the search parameters, the catalogue named by the setup file,
// and the JSON answer.
#pragma once

#include "catSearch.h"

#include <stdio.h>

#include <string>

// The most granules one answer lists.
enum { ZS_MAX_LIMIT = 2000, ZS_DEFAULT_LIMIT = 100 };

// 1 when the request asks for a listing (list=collections) rather than a search, 0 when it has no
// list; any other list dies with a failure page naming it. The request's pairs must be read.
int ZS_WantsListing(void);

// Reads the request's search parameters into *query: every srect and spoint (at least one), each
// collection, start, end, limit, offset, order (oldest, the default, or newest) and coverage (a
// level from 0 to CAT_COVERAGE_MAX_LEVEL, which takes no limit, offset or order), from the pairs
// already read. A bad parameter dies with a failure page naming it.
void ZS_GetQuery(CatQuery *query);

// The catalogue the setup names, with its kind at *kind: the connection text CatalogueDSN when
// set, else the file CatalogueFile, else ROOT/data/catalogue.sqlite; a setting's name, never its
// characters, tells a file from a server. Both settings are optional, so reading them records no
// error.
std::string ZS_CatalogueTarget(CatKind *kind);

// The longest text ZS_FormatNumber writes.
enum { ZS_NUMBER_BYTES = 32 };

// Writes v as a JSON number at out (room for ZS_NUMBER_BYTES; no closing null) and returns its
// length: the shortest digits that read back as the same double, laid out with a point or an
// exponent so that none reads back as a whole number (5.0, 12.345, 0.0012, 1e-05, 1.5e+16, -0.0),
// and null when v is not finite, all as the JSON library lays numbers out.
size_t ZS_FormatNumber(double v, char *out);

// Writes the answer: "Content-type: application/json", an empty line, and the JSON object
// {"total", "offset", "granules": [{"id", "collection", "start", "end", "center", "footprint"
// and, for a box, "box"}]}, in one piece once the whole of it is built. 0, or -1 when the output
// cannot be written.
int ZS_WriteAnswer(const CatResult &result, long long offset, FILE *out);

// Writes the answer of a coverage search at level: the header as for a search and the JSON object
// {"level", "total", "trixels": [{"name", "count", "corners": [[lon, lat] x 3]}]}, a trixel for
// each in result.coverage, in that order (base face, then path), named in the mesh's compact form
// (face, colon, path), its corners in the mesh's order in degrees rounded to a millionth. 0, or -1
// when the output cannot be written.
int ZS_WriteCoverage(const CatResult &result, int level, FILE *out);

// Writes the listing of the catalogue's collections: the header as for a search and the JSON
// object {"collections": [{"name"}]}, by name. 0, or -1 when the output cannot be written.
int ZS_WriteCollections(const CatMeta &meta, FILE *out);

// The whole request: die handler, setup, parameters, search or listing, answer. 0, or dies.
int ZS_Main(void);
