// The map service's granules layer: which granules a map request asks for (its picture's area,
// TIME and COLLECTION), their footprints drawn into the picture of a map window, and the time
// dimension the capabilities declare for the layer.
#pragma once

#include "catSearch.h"
#include "mapwindow.h"

#include <gd.h>

#include <limits.h>

#include <string>
#include <vector>

// The most footprints one picture draws. When more match, the picture shows where they lie
// instead: the trixels holding matches (catSearch's coverage count), shaded.
enum { ZW_MAX_FOOTPRINTS = 2000 };

// The outline colour of footprints; the coverage shading is the same colour on every other pixel,
// so the map beneath shows through it in any palette picture.
enum { ZW_GRANULE_RED = 200, ZW_GRANULE_GREEN = 0, ZW_GRANULE_BLUE = 160 };

// What narrows the layer beyond the picture's area: TIME as a range of UTC seconds (the whole of
// time when the request has none) and COLLECTION's names (empty: every collection).
struct ZW_GranuleFilter {
    long long start = LLONG_MIN, end = LLONG_MAX;
    std::vector<std::string> collections;
};

// A request fault in the map service's own terms: the exception code (InvalidDimensionValue, ...)
// and the text that tells the client what is wrong.
struct ZW_Fault {
    std::string code, message;
};

// Reads TIME: an instant or an interval "start/end", each an RFC 3339 date-time or a date
// "YYYY-MM-DD" (the whole day); an instant is the second it names; the empty text is the whole of
// time, as a request without TIME. 0 with the range in *filter, or -1 with InvalidDimensionValue
// in *fault.
int ZW_ParseTime(const char *text, ZW_GranuleFilter *filter, ZW_Fault *fault);

// Reads COLLECTION: names separated by commas (an empty value, or empty names, are left out).
// 0 with the names in *filter, or -1 with InvalidParameterValue in *fault for more than
// CAT_MAX_COLLECTIONS names.
int ZW_ParseCollections(const char *text, ZW_GranuleFilter *filter, ZW_Fault *fault);

// The selection that holds the window's visible area, appended to query->shapes: the box of a
// flat window (taken within -180..180, across 180 degrees where it goes past it, cut at the
// poles); for the globe a box holding the visible part of the window's rectangle, wider by the
// spacing of the places it is found from. 0, or -1 when nothing of the map is in the window.
// REQUIRES: mapWindowValid(win) == 0.
int ZW_WindowSelection(const MapWindow &win, CatQuery *query);

// Draws the granules of store that match filter within the window into image (win.width x
// win.height): each footprint's outline in ZW_GRANULE_* (allocated in image's palette when
// missing), its great-circle edges and its boxes' parallels followed to within half a pixel,
// across 180 degrees, over the poles, without the globe's far side; or, when more than
// ZW_MAX_FOOTPRINTS match, the trixels holding them shaded. Pixels elsewhere are left as they are;
// the drawing is plain whatever the write mode, which is restored. Returns the number of matching
// granules, or -1 with the reason recorded (QV_Err) when the catalogue fails.
long long ZW_DrawGranules(const MapWindow &win, CatStore *store, const ZW_GranuleFilter &filter,
                          gdImagePtr image);

// The capabilities' time dimension of the granules layer from the catalogue's settings (never its
// granules): the element <Dimension name="time" units="ISO8601" default="first/last"
// nearestValue="0">first/last/PT1S</Dimension>, first and last being the first start and last end
// of every collection; without TIME a request takes the whole of time, which the default names.
// The empty text for a catalogue of no granules. 0, or -1 with the reason recorded.
int ZW_GranulesTimeDimension(CatStore *store, std::string *xml);

// Opens the catalogue the setup names, as zelsearch opens it; null with the reason recorded.
CatStore *ZW_OpenCatalogue(void);
