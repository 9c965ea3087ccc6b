// CSV records follow the usual quoting (a field in double quotes may hold commas, newlines and
// doubled quotes); a first record that names the five columns is a header. GeoJSON footprints
// are the outer ring of a Polygon, its edges taken as great-circle arcs like every footprint (a
// position's height ignored), or the feature's bbox [W, S, E, N] as a box. STAC Items carry
// their geometry as GeoJSON means it, edges straight in longitude and latitude, and their times
// as RFC 3339 date-times. No state.
#include "catImport.h"

#include "catGeoJson.h"
#include "catTime.h"

#include "QV.h"

#include <nlohmann/json.hpp>

#include <string_view>

// Fills g's times from the two texts; 0, or -1 with the reason recorded.
static int readTimes(const std::string &start, const std::string &end, CatGranule *g) {
    // The || stops at the first text that does not parse, so a bad start hides a bad end until the
    // start is corrected. A failure here adds no reason of its own.
    if (catParseTime(start.c_str(), &g->start) < 0 || catParseTime(end.c_str(), &g->end) < 0)
        return -1;
    // Equal times pass: a granule may last no time at all, but may not run backwards.
    if (g->end < g->start)
        return QV_Err(0, "the end %s is before the start %s", end.c_str(), start.c_str());
    return 0;
}

// Both checks are for empty text only; a name made of blanks passes.
static int checkNames(const CatGranule &g) {
    if (g.id.empty())
        return QV_Err(0, "the id is empty");
    if (g.collection.empty())
        return QV_Err(0, "the collection is empty");
    return 0;
}

// Splits the CSV text into records of fields, each with the line it starts on; 0, or -1 with
// the line of an unclosed quote in *badLine.
static int csvRecords(const std::string &text, std::vector<std::vector<std::string>> *records,
                      std::vector<int> *lines, int *badLine) {
    // There is at least one field at every moment, because the loop appends to fields.back(); a
    // finished record therefore resets the list to one empty field, not to none.
    std::vector<std::string> fields(1);
    int line = 1, startLine = 1;
    size_t i = 0, n = text.size();
    // True once the current line has shown a character, a comma or a quoted field. It tells a
    // blank line, which gives no record, from a line holding just "", which gives a record of one
    // empty field.
    bool any = false;
    while (i < n) {
        char c = text[i];
        // A quote opens a quoted field only while the field is still empty; later in a field it is
        // kept as an ordinary character, so 5"x stays 5"x.
        if (c == '"' && fields.back().empty()) {
            int quoteLine = line;
            ++i;
            for (;;) {
                if (i >= n) {
                    *badLine = quoteLine;
                    return -1;
                }
                // Inside quotes a doubled quote stands for one and a single quote ends the field:
                // "a ""b""" becomes a "b".
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        fields.back() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n')
                    ++line;
                fields.back() += text[i++];
            }
            any = true;
            // i already stands behind the closing quote, so the step at the end of the loop must
            // be skipped or the comma or newline there would be lost.
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end; counted as two it would put every later line number
            // out.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            if (any) {
                records->push_back(fields);
                lines->push_back(startLine);
            }
            fields.assign(1, "");
            any = false;
            ++line;
            startLine = line;
        } else {
            fields.back() += c;
            any = true;
        }
        ++i;
    }
    // The last record may lack a newline at its end.
    if (any) {
        records->push_back(fields);
        lines->push_back(startLine);
    }
    return 0;
}

// Expects the fields in the header's order. The cheap name and time checks come before the
// footprint is parsed, and the first failure is the one reported.
static int csvGranule(const std::vector<std::string> &f, CatGranule *g) {
    if (f.size() != 5)
        return QV_Err(0, "%zu fields, not the five id,collection,start,end,footprint", f.size());
    g->id = f[0];
    g->collection = f[1];
    if (checkNames(*g) < 0 || readTimes(f[2], f[3], g) < 0)
        return -1;
    return catParseFootprint(f[4].c_str(), &g->footprint);
}

static int jsonGranule(const nlohmann::json &feature, CatGranule *g) {
    if (!feature.is_object() || feature.value("type", nlohmann::json()) != "Feature")
        return QV_Err(0, "not a Feature");
    const nlohmann::json *props = feature.contains("properties") ? &feature["properties"] : nullptr;
    if (!props || !props->is_object())
        return QV_Err(0, "no properties");
    for (const char *key : {"id", "collection", "start", "end"})
        if (!props->contains(key) || !(*props)[key].is_string())
            return QV_Err(0, "the property %s is missing or not a text", key);
    g->id = (*props)["id"].get<std::string>();
    g->collection = (*props)["collection"].get<std::string>();
    if (checkNames(*g) < 0 ||
        readTimes((*props)["start"].get<std::string>(), (*props)["end"].get<std::string>(), g) < 0)
        return -1;
    const nlohmann::json geometry = feature.value("geometry", nlohmann::json());
    if (geometry.is_null()) {
        const nlohmann::json bbox = feature.value("bbox", nlohmann::json());
        if (!bbox.is_array() || bbox.size() != 4)
            return QV_Err(0, "neither a Polygon nor a bbox of four numbers");
        double c[4];
        for (int k = 0; k < 4; ++k) {
            if (!bbox[k].is_number())
                return QV_Err(0, "neither a Polygon nor a bbox of four numbers");
            c[k] = bbox[k].get<double>();
        }
        CatBox b;
        if (catBoxFromCorners(c[0], c[1], c[2], c[3], &b) < 0)
            return -1;
        catShapeFromBox(b, &g->footprint);
        return 0;
    }
    if (!geometry.is_object() || geometry.value("type", nlohmann::json()) != "Polygon")
        return QV_Err(0, "the geometry is not a Polygon");
    const nlohmann::json rings = geometry.value("coordinates", nlohmann::json());
    if (!rings.is_array() || rings.empty() || !rings[0].is_array())
        return QV_Err(0, "the Polygon has no ring");
    if (rings.size() > 1)
        return QV_Err(0, "the Polygon has holes, which footprints cannot have");
    const nlohmann::json &ring = rings[0];
    if (ring.size() > CAT_MAX_VERTICES)
        return QV_Err(0, "a ring has more than %d vertices", (int)CAT_MAX_VERTICES);
    std::vector<double> lon, lat;
    for (size_t k = 0; k < ring.size(); ++k) {
        const nlohmann::json &p = ring[k];
        // A height is allowed by the format and means nothing on a footprint drawn on the
        // ground: it is read past, but it must still be a number.
        if (!p.is_array() || p.size() < 2 || p.size() > 3 || !p[0].is_number() ||
            !p[1].is_number() || (p.size() == 3 && !p[2].is_number()))
            return QV_Err(0, "position %zu is not [lon, lat] or [lon, lat, height]", k + 1);
        lon.push_back(p[0].get<double>());
        lat.push_back(p[1].get<double>());
    }
    return catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), &g->footprint);
}

// The reason last recorded, as "what: reason", recorded again; -1.
static int errIn(const char *what) {
    std::string reason = QV_Errstr;
    return QV_Err(0, "%s: %s", what, reason.c_str());
}

// Fills g's times from an Item's properties: the range start_datetime to end_datetime when it
// has one (its start floored, its end ceiled to whole seconds, so the range holds the instants
// named), else the instant datetime (start = end, the second it falls in). 0, or -1 with the
// reason recorded.
static int itemTimes(const nlohmann::json &props, CatGranule *g) {
    auto text = [&](const char *key, std::string *out) -> int {
        auto it = props.find(key);
        if (it == props.end() || it->is_null())
            return 0;
        if (!it->is_string())
            return QV_Err(0, "the property %s is not a text", key);
        *out = it->get<std::string>();
        return 1;
    };
    std::string instant, start, end;
    int hasInstant = text("datetime", &instant), hasStart = text("start_datetime", &start),
        hasEnd = text("end_datetime", &end);
    if (hasInstant < 0 || hasStart < 0 || hasEnd < 0)
        return -1;
    if (hasStart != hasEnd)
        return QV_Err(0, hasStart ? "start_datetime without end_datetime"
                                  : "end_datetime without start_datetime");
    if (hasStart) {
        if (catParseRfc3339(start.c_str(), CAT_TIME_FLOOR, &g->start) < 0)
            return errIn("start_datetime");
        if (catParseRfc3339(end.c_str(), CAT_TIME_CEIL, &g->end) < 0)
            return errIn("end_datetime");
        if (g->end < g->start)
            return QV_Err(0, "the end_datetime %s is before the start_datetime %s", end.c_str(),
                          start.c_str());
        return 0;
    }
    if (!hasInstant)
        return QV_Err(0, "no datetime, nor start_datetime and end_datetime");
    if (catParseRfc3339(instant.c_str(), CAT_TIME_FLOOR, &g->start) < 0)
        return errIn("datetime");
    g->end = g->start;
    return 0;
}

// Reads one STAC Item as a granule; 0, or -1 with the reason recorded.
static int itemGranule(const nlohmann::json &item, CatGranule *g) {
    if (!item.is_object() || item.value("type", nlohmann::json()) != "Feature")
        return QV_Err(0, "not a Feature");
    auto id = item.find("id");
    if (id == item.end() || !id->is_string())
        return QV_Err(0, "the id is missing or not a text");
    // Every granule of a catalogue belongs to a collection, and an Item that names none is refused
    // rather than filed under a guess.
    auto collection = item.find("collection");
    if (collection == item.end() || collection->is_null())
        return QV_Err(0, "no collection");
    if (!collection->is_string())
        return QV_Err(0, "the collection is not a text");
    g->id = id->get<std::string>();
    g->collection = collection->get<std::string>();
    if (checkNames(*g) < 0)
        return -1;
    auto props = item.find("properties");
    if (props == item.end() || !props->is_object())
        return QV_Err(0, "no properties");
    if (itemTimes(*props, g) < 0)
        return -1;
    auto geometry = item.find("geometry");
    if (geometry == item.end() || geometry->is_null())
        return QV_Err(0, "no geometry, and a granule needs a footprint");
    if (catGeoJsonFootprint(*geometry, &g->footprint) < 0)
        return errIn("geometry");
    return 0;
}

// A FeatureCollection holds STAC Items when its features carry stac_version; one whose features
// name their times as the properties start and end is read as plain GeoJSON whatever else they
// carry, so that every collection read before Items were is read as it was.
static bool holdsItems(const nlohmann::json &features) {
    bool stac = false;
    for (const nlohmann::json &f : features) {
        if (!f.is_object())
            continue;
        auto props = f.find("properties");
        if (props != f.end() && props->is_object() && props->contains("start"))
            return false;
        stac |= f.contains("stac_version");
    }
    return stac;
}

// The first line of text that holds more than blanks, parsed alone: whether it is a JSON object.
static bool startsWithObjectLine(const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            nlohmann::json doc = nlohmann::json::parse(line, nullptr, false);
            return !doc.is_discarded() && doc.is_object();
        }
        if (eol == std::string::npos)
            break;
        at = eol + 1;
    }
    return false;
}

static void addError(std::vector<std::string> *errors, size_t maxErrors, const std::string &place) {
    if (errors->size() < maxErrors)
        errors->push_back(place + ": " + QV_Errstr);
}

// Reads one granule by read into out and its place into places, or adds its error; 0 or -1.
template <typename Read>
static int addGranule(Read read, const std::string &place, std::vector<CatGranule> *out,
                      std::vector<std::string> *places, std::vector<std::string> *errors,
                      size_t maxErrors) {
    CatGranule g;
    if (read(&g) < 0) {
        addError(errors, maxErrors, place);
        return -1;
    }
    out->push_back(std::move(g));
    places->push_back(place);
    return 0;
}

// Newline-delimited Items: one JSON object a line, blank lines read past. Item N is the Nth
// object, and its line is named with it, since blank lines part the two counts.
static int readItemLines(const std::string &text, std::vector<CatGranule> *out,
                         std::vector<std::string> *places, std::vector<std::string> *errors,
                         size_t maxErrors) {
    int bad = 0;
    size_t at = 0, line = 0, item = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        ++line;
        std::string_view row(text.data() + at, eol - at);
        at = eol + 1;
        if (row.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        ++item;
        std::string place = "item " + std::to_string(item) + " (line " + std::to_string(line) + ")";
        bad |= addGranule(
                   [&](CatGranule *g) {
                       nlohmann::json doc = nlohmann::json::parse(row, nullptr, false);
                       if (doc.is_discarded())
                           return QV_Err(0, "not JSON");
                       return itemGranule(doc, g);
                   },
                   place, out, places, errors, maxErrors) < 0;
    }
    return bad ? -1 : 0;
}

int catImportText(const std::string &text, std::vector<CatGranule> *out,
                  std::vector<std::string> *places, std::vector<std::string> *errors,
                  size_t maxErrors) {
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t before = errors->size(), had = out->size();
    int bad = 0;
    if (first != std::string::npos && text[first] == '{') {
        // Only a FeatureCollection was read before Items were, so a text that is not one - a
        // single Feature, or lines of JSON objects - cannot be misread as it was read before.
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() && startsWithObjectLine(text)) {
            bad = readItemLines(text, out, places, errors, maxErrors) < 0;
        } else if (doc.is_object() && doc.value("type", nlohmann::json()) == "Feature") {
            bad = addGranule([&](CatGranule *g) { return itemGranule(doc, g); }, "item 1", out,
                             places, errors, maxErrors) < 0;
        } else if (doc.is_discarded() || !doc.is_object() ||
                   doc.value("type", nlohmann::json()) != "FeatureCollection" ||
                   !doc.contains("features") || !doc["features"].is_array()) {
            errors->push_back("not a GeoJSON FeatureCollection");
            return -1;
        } else {
            const nlohmann::json &features = doc["features"];
            bool items = holdsItems(features);
            for (size_t k = 0; k < features.size(); ++k)
                bad |= addGranule(
                           [&](CatGranule *g) {
                               return items ? itemGranule(features[k], g)
                                            : jsonGranule(features[k], g);
                           },
                           (items ? "item " : "feature ") + std::to_string(k + 1), out, places,
                           errors, maxErrors) < 0;
        }
    } else {
        std::vector<std::vector<std::string>> records;
        std::vector<int> lines;
        int badLine = 0;
        if (csvRecords(text, &records, &lines, &badLine) < 0) {
            QV_Err(0, "a quoted field is not closed");
            addError(errors, maxErrors, "line " + std::to_string(badLine));
            return -1;
        }
        static const std::vector<std::string> header = {"id", "collection", "start", "end",
                                                        "footprint"};
        for (size_t k = 0; k < records.size(); ++k) {
            if (k == 0 && records[k] == header)
                continue;
            bad |=
                addGranule([&](CatGranule *g) { return csvGranule(records[k], g); },
                           "line " + std::to_string(lines[k]), out, places, errors, maxErrors) < 0;
        }
    }
    if (bad) {
        out->resize(had);
        places->resize(had);
        if (errors->size() == before)
            errors->push_back("bad granules");
        return -1;
    }
    return 0;
}
