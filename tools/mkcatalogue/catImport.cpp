// CSV records follow the usual quoting (a field in double quotes may hold commas, newlines and
// doubled quotes); a first record that names the five columns is a header. GeoJSON footprints
// are the outer ring of a Polygon, its edges taken as great-circle arcs like every footprint (a
// position's height ignored), or the feature's bbox [W, S, E, N] as a box. No state.
#include "catImport.h"

#include "catTime.h"

#include "QV.h"

#include <nlohmann/json.hpp>

// Fills g's times from the two texts; 0, or -1 with the reason recorded.
static int readTimes(const std::string &start, const std::string &end, CatGranule *g) {
    if (catParseTime(start.c_str(), &g->start) < 0 || catParseTime(end.c_str(), &g->end) < 0)
        return -1;
    if (g->end < g->start)
        return QV_Err(0, "the end %s is before the start %s", end.c_str(), start.c_str());
    return 0;
}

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
    std::vector<std::string> fields(1);
    int line = 1, startLine = 1;
    size_t i = 0, n = text.size();
    bool any = false;
    while (i < n) {
        char c = text[i];
        if (c == '"' && fields.back().empty()) {
            int quoteLine = line;
            ++i;
            for (;;) {
                if (i >= n) {
                    *badLine = quoteLine;
                    return -1;
                }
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
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            any = true;
        } else if (c == '\n' || c == '\r') {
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
    if (any) {
        records->push_back(fields);
        lines->push_back(startLine);
    }
    return 0;
}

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

static void addError(std::vector<std::string> *errors, size_t maxErrors, const char *what,
                     size_t number) {
    if (errors->size() < maxErrors)
        errors->push_back(std::string(what) + " " + std::to_string(number) + ": " + QV_Errstr);
}

int catImportText(const std::string &text, std::vector<CatGranule> *out,
                  std::vector<std::string> *places, std::vector<std::string> *errors,
                  size_t maxErrors) {
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t before = errors->size(), had = out->size();
    int bad = 0;
    if (first != std::string::npos && text[first] == '{') {
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() ||
            doc.value("type", nlohmann::json()) != "FeatureCollection" ||
            !doc.contains("features") || !doc["features"].is_array()) {
            errors->push_back("not a GeoJSON FeatureCollection");
            return -1;
        }
        const nlohmann::json &features = doc["features"];
        for (size_t k = 0; k < features.size(); ++k) {
            CatGranule g;
            if (jsonGranule(features[k], &g) < 0) {
                addError(errors, maxErrors, "feature", k + 1);
                bad = 1;
            } else {
                out->push_back(std::move(g));
                places->push_back("feature " + std::to_string(k + 1));
            }
        }
    } else {
        std::vector<std::vector<std::string>> records;
        std::vector<int> lines;
        int badLine = 0;
        if (csvRecords(text, &records, &lines, &badLine) < 0) {
            QV_Err(0, "a quoted field is not closed");
            addError(errors, maxErrors, "line", (size_t)badLine);
            return -1;
        }
        static const std::vector<std::string> header = {"id", "collection", "start", "end",
                                                        "footprint"};
        for (size_t k = 0; k < records.size(); ++k) {
            if (k == 0 && records[k] == header)
                continue;
            CatGranule g;
            if (csvGranule(records[k], &g) < 0) {
                addError(errors, maxErrors, "line", (size_t)lines[k]);
                bad = 1;
            } else {
                out->push_back(std::move(g));
                places->push_back("line " + std::to_string(lines[k]));
            }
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
