// Import of CSV and GeoJSON: quoting, headers, boxes from a bbox, and every bad row or feature
// named by its line or number with nothing of the text kept; the simulated catalogue's days.
#include "catImport.h"
#include "catSimulate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CatImport, ReadsCsvWithQuotesAndAHeader) {
    std::vector<CatGranule> out;
    std::vector<std::string> places, errors;
    ASSERT_EQ(
        catImportText("id,collection,start,end,footprint\r\n"
                      "a,c1,2025-01-01,2025-01-02,\"0 0, 1 0, 1 1\"\r\n"
                      "\n"
                      "\"b \"\"2\"\"\",c2,2025-01-01T00:00,2025-01-01T00:00:00Z,box 170 -1 -170 1\n"
                      "c,c1,2025-01-01,2025-01-01,\"5 5,\n6 5, 6 6\"",
                      &out, &places, &errors, 10),
        0)
        << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_EQ(out[0].footprint.kind, CAT_RING);
    EXPECT_EQ(out[1].id, "b \"2\"");
    EXPECT_EQ(out[1].footprint.kind, CAT_BOX);
    EXPECT_EQ(out[1].footprint.box.width, 20);
    EXPECT_EQ(out[2].footprint.v.size(), 3u);
    EXPECT_EQ(places, (std::vector<std::string>{"line 2", "line 4", "line 5"}));
}

TEST(CatImport, ReadsGeoJsonPolygonsAndBoxes) {
    std::vector<CatGranule> out;
    std::vector<std::string> places, errors;
    ASSERT_EQ(catImportText(R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
         "end": "2025-01-02"}, "geometry": {"type": "Polygon",
         "coordinates": [[[170, -10], [-170, -10], [-170, 10], [170, 10], [170, -10]]]}},
        {"type": "Feature", "properties": {"id": "h", "collection": "x", "start": "2025-01-01",
         "end": "2025-01-02"}, "geometry": {"type": "Polygon",
         "coordinates": [[[0, 0, 705.5], [1, 0, 705.5], [1, 1, -3], [0, 0, 705.5]]]}},
        {"type": "Feature", "bbox": [-180, 80, 180, 90], "properties": {"id": "b",
         "collection": "x", "start": "2025-01-01", "end": "2025-01-02"}, "geometry": null}]})",
                            &out, &places, &errors, 10),
              0)
        << (errors.empty() ? "" : errors[0]);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].footprint.v.size(), 4u);
    // A position's height is read past: the footprint is the one of its longitudes and latitudes.
    CatShape flat;
    const double lon[] = {0, 1, 1}, lat[] = {0, 0, 1};
    ASSERT_EQ(catShapeFromRing(lon, lat, 3, &flat), 0);
    EXPECT_EQ(out[1].footprint.lon, flat.lon);
    EXPECT_EQ(out[1].footprint.lat, flat.lat);
    EXPECT_EQ(out[2].footprint.kind, CAT_BOX);
    EXPECT_EQ(places, (std::vector<std::string>{"feature 1", "feature 2", "feature 3"}));
}

TEST(CatImport, NamesEveryBadRowAndKeepsNothing) {
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    } cases[] = {
        {"a,c,2025-01-01,2025-01-02,\"0 0, 1 0, 1 1\"\n"
         "b,c,2025-01-01,2025-01-02\n"
         "c,c,2025-01-03,2025-01-02,box 0 0 1 1\n"
         ",c,2025-01-01,2025-01-02,box 0 0 1 1\n"
         "e,,2025-01-01,2025-01-02,box 0 0 1 1\n"
         "f,c,2025-01-01,2025-01-02,\"0 0, 1 1\"\n"
         "g,c,soon,2025-01-02,box 0 0 1 1\n"
         "h,c,2025-01-01,2025-01-02,box 0 0 1 1,extra\n",
         {"line 2: 4 fields, not the five id,collection,start,end,footprint",
          "line 3: the end 2025-01-02 is before the start 2025-01-03", "line 4: the id is empty",
          "line 5: the collection is empty",
          "line 6: a ring needs at least three distinct vertices",
          "line 7: not a time of the form YYYY-MM-DDTHH:MM:SSZ: soon",
          "line 8: 6 fields, not the five id,collection,start,end,footprint"}},
        {"a,c,2025-01-01,2025-01-02,\"0 0, 1 0\n\n, 1 1\n",
         {"line 1: a quoted field is not closed"}},
        {"{\"type\": \"FeatureCollection\"", {"not a GeoJSON FeatureCollection"}},
        {R"({"type": "FeatureCollection", "features": [1,
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01"}},
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
             "end": "2025-01-02"}, "geometry": {"type": "Point", "coordinates": [1, 2]}},
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
             "end": "2025-01-02"}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0],
             [1, 1]], [[0.1, 0.1], [0.2, 0.1], [0.2, 0.2]]]}},
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
             "end": "2025-01-02"}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0], ["1", 0],
             [1, 1]]]}},
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
             "end": "2025-01-02"}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0, 0],
             [1, 0, "high"], [1, 1, 0]]]}},
            {"type": "Feature", "properties": {"id": "p", "collection": "x", "start": "2025-01-01",
             "end": "2025-01-02"}, "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0],
             [1, 1, 0, 0]]]}},
            {"type": "Feature", "bbox": [0, 0, 1], "properties": {"id": "p", "collection": "x",
             "start": "2025-01-01", "end": "2025-01-02"}, "geometry": null}]})",
         {"feature 1: not a Feature", "feature 2: the property end is missing or not a text",
          "feature 3: the geometry is not a Polygon",
          "feature 4: the Polygon has holes, which footprints cannot have",
          "feature 5: position 2 is not [lon, lat] or [lon, lat, height]",
          "feature 6: position 2 is not [lon, lat] or [lon, lat, height]",
          "feature 7: position 3 is not [lon, lat] or [lon, lat, height]",
          "feature 8: neither a Polygon nor a bbox of four numbers"}},
    };
    for (const Case &c : cases) {
        std::vector<CatGranule> out;
        std::vector<std::string> places, errors;
        EXPECT_EQ(catImportText(c.text, &out, &places, &errors, 10), -1);
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(places.empty());
    }
}

TEST(CatSimulate, DaysHoldTheThreeProductsInOrder) {
    std::vector<CatGranule> day0, day200, again;
    catSimulateDay(0, &day0);
    catSimulateDay(200, &day200);
    catSimulateDay(200, &again);
    for (const std::vector<CatGranule> *day : {&day0, &day200}) {
        std::map<std::string, int> count;
        int overPole = 0, across180 = 0;
        for (size_t k = 0; k < day->size(); ++k) {
            const CatGranule &g = (*day)[k];
            ++count[g.collection];
            if (k > 0) {
                EXPECT_TRUE((*day)[k - 1].start < g.start ||
                            ((*day)[k - 1].start == g.start && (*day)[k - 1].id < g.id));
            }
            if (g.collection == catSimImager) {
                EXPECT_EQ(g.end - g.start, 300);
                overPole +=
                    catContainsPoint(g.footprint, 0, 90) | catContainsPoint(g.footprint, 0, -90);
                CatShape line;
                ASSERT_EQ(catRectFromRequest(180, -90, 180, 90, &line), 0);
                across180 += catMeetsSelection(g.footprint, line);
            }
        }
        EXPECT_EQ(count[catSimImager], 288);
        EXPECT_EQ(count[catSimTiles], 648);
        EXPECT_GE(count[catSimProfiler], 28);
        EXPECT_LE(count[catSimProfiler], 31);
        // About 29 passes a day near each pole and over the 180 degree meridian.
        EXPECT_GT(overPole, 20);
        EXPECT_GT(across180, 20);
    }
    ASSERT_EQ(day200.size(), again.size());
    for (size_t k = 0; k < again.size(); ++k) {
        EXPECT_EQ(day200[k].id, again[k].id);
        EXPECT_EQ(day200[k].footprint.lon, again[k].footprint.lon);
    }
}

} // namespace
