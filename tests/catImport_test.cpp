// Import of CSV, GeoJSON and STAC Items: quoting, headers, boxes from a bbox, the forms of Items
// told apart from plain GeoJSON, Items' times, and every bad row, feature or Item named by its
// line or number with nothing of the text kept; the simulated catalogue's days.
#include "catImport.h"
#include "catSimulate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A closed ring of five positions whose edges follow meridians and parallels. The Item tests rely
// on that outline: read from an Item it must come back as CAT_BOX, where a plain GeoJSON Polygon
// of the same kind of outline stays a CAT_RING.
const std::string box01 =
    R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]]})";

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
    // Fatal on a mismatch, because the checks below index out without looking at its size again.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_EQ(out[0].footprint.kind, CAT_RING);
    EXPECT_EQ(out[1].id, "b \"2\"");
    EXPECT_EQ(out[1].footprint.kind, CAT_BOX);
    // A box is given as west, south, east, north, and its width is measured eastward from the west
    // side. From 170 to -170 that is -170 - 170 + 360 = 20 degrees across the 180 degree meridian,
    // not 340 the other way.
    EXPECT_EQ(out[1].footprint.box.width, 20);
    // The line break between the first and second vertex lies inside the quotes, so it belongs to
    // the field and counts as space between the numbers instead of ending the row.
    EXPECT_EQ(out[2].footprint.v.size(), 3u);
    EXPECT_EQ(places, (std::vector<std::string>{"line 2", "line 4", "line 5"}));
}

// Three sources of a footprint in one collection: a Polygon across 180 degrees, a Polygon whose
// positions carry heights, and a feature with a null geometry that falls back on its bbox.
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
    // The Polygon lists five positions, the last repeating the first as GeoJSON closes its rings.
    // The footprint keeps four, so the closing position must be dropped and not stored as a
    // vertex.
    EXPECT_EQ(out[0].footprint.v.size(), 4u);
    // A position's height is read past: the footprint is the one of its longitudes and latitudes.
    CatShape flat;
    // The second feature's ring without its heights and without the repeated closing position.
    // Both rings pass through the same preparation, so the vectors can be compared exactly, with
    // no tolerance.
    const double lon[] = {0, 1, 1}, lat[] = {0, 0, 1};
    ASSERT_EQ(catShapeFromRing(lon, lat, 3, &flat), 0);
    EXPECT_EQ(out[1].footprint.lon, flat.lon);
    EXPECT_EQ(out[1].footprint.lat, flat.lat);
    EXPECT_EQ(out[2].footprint.kind, CAT_BOX);
    EXPECT_EQ(places, (std::vector<std::string>{"feature 1", "feature 2", "feature 3"}));
}

// An import is all or nothing. The first text begins with a good row, a, yet out and places must
// stay empty because later rows fail. Reading still goes on after a failure, so that one run names
// each bad row or feature.
TEST(CatImport, NamesEveryBadRowAndKeepsNothing) {
    struct Case {
        std::string text;
        // The full list in the order of the text, one message for each bad row or feature. Feature
        // 2 lacks both its end and its geometry, but only the end is named. Features and positions
        // count from 1, and an unclosed quote is reported at the line where its field opens, not
        // where the text runs out.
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
        // Compares the whole lists, so an extra, missing or reordered message fails as surely as a
        // changed wording.
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(places.empty());
    }
}

// An Item of the given id, collection member (a JSON text, or nothing), properties and geometry.
std::string item(const std::string &id, const std::string &collection, const std::string &props,
                 const std::string &geometry = box01) {
    // The arguments are pasted in as raw JSON, so the caller supplies the quotes: R"("a")" makes a
    // text, while 7 makes a number and null a null. An empty collection leaves the member out
    // altogether, which is a different case from null. The geometry member is written whatever its
    // value, so an Item without one has to be spelled out by hand.
    return R"({"type": "Feature", "stac_version": "1.0.0", "id": )" + id +
           (collection.empty() ? "" : R"(, "collection": )" + collection) + R"(, "properties": )" +
           props + R"(, "geometry": )" + geometry + "}";
}

// The same Items are read as a FeatureCollection, as one Item on each line, and as a single Item
// alone. The expected seconds pin down the rounding: a range's start goes down (00:00:00.25 gives
// 1735689600) and its end goes up (00:10:00.5 is 600.5 seconds on and gives 1735690201). An
// instant of 00:00:00.5, written at +01:00, gives 1735689600 for both start and end. Where
// datetime stands beside a range, the range wins, and a lower-case t and z are accepted.
TEST(CatImport, ReadsStacItemsInEachForm) {
    // 2025-01-01T00:00:00Z is 1735689600.
    const std::string instant = R"({"datetime": "2025-01-01T01:00:00.5+01:00"})",
                      range = R"({"datetime": null, "start_datetime": "2025-01-01T00:00:00.25Z", )"
                              R"("end_datetime": "2025-01-01t00:10:00.5z"})",
                      both = R"({"datetime": "2025-01-01T00:05:00Z",
                                 "start_datetime": "2025-01-01T00:00:00Z",
                                 "end_datetime": "2025-01-01T00:10:00Z"})";
    struct Case {
        std::string text;
        std::vector<std::string> places;
        // Seconds since 1970, one entry for each Item in the order of the text; the loop below
        // reads both lists by the same index as out.
        std::vector<long long> starts, ends;
    } cases[] = {
        {R"({"type": "FeatureCollection", "features": [)" + item(R"("a")", R"("c")", instant) +
             ", " + item(R"("b")", R"("c")", range) + ", " + item(R"("x")", R"("d")", both) + "]}",
         {"item 1", "item 2", "item 3"},
         {1735689600, 1735689600, 1735689600},
         {1735689600, 1735690201, 1735690200}},
        {"\n" + item(R"("a")", R"("c")", instant) + "\r\n \n" + item(R"("b")", R"("c")", range) +
             "\n",
         {"item 1 (line 2)", "item 2 (line 4)"},
         {1735689600, 1735689600},
         {1735689600, 1735690201}},
        {"  " + item(R"("a")", R"("c")", range), {"item 1"}, {1735689600}, {1735690201}},
    };
    for (const Case &c : cases) {
        std::vector<CatGranule> out;
        std::vector<std::string> places, errors;
        ASSERT_EQ(catImportText(c.text, &out, &places, &errors, 10), 0)
            << c.text << "\n"
            << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(places, c.places);
        // The loop indexes starts and ends by the size of out, so a difference in length has to
        // stop the test here.
        ASSERT_EQ(out.size(), c.starts.size());
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].start, c.starts[k]) << places[k];
            EXPECT_EQ(out[k].end, c.ends[k]) << places[k];
            // These Items all take the default geometry, box01, whose Polygon an Item turns into a
            // box.
            EXPECT_EQ(out[k].footprint.kind, CAT_BOX) << places[k];
        }
        EXPECT_EQ(out[0].id, "a");
        EXPECT_EQ(out[0].collection, "c");
    }
}

// The form is chosen for the whole collection, not for each feature: once one feature names start
// and end in its properties, an Item beside it is read by the plain rules too. The first call
// shows this by failing on the Item, the second by succeeding without it.
TEST(CatImport, ReadsGeoJsonAsBeforeWhereItsFeaturesAlsoLookLikeItems) {
    // Features that name start and end stay plain GeoJSON even with stac_version among them:
    // their ids are the properties' and their Polygon's edges great circles.
    std::vector<CatGranule> out;
    std::vector<std::string> places, errors;
    ASSERT_EQ(catImportText(R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "stac_version": "1.0.0", "id": "outer",
         "properties": {"id": "p", "collection": "x", "start": "2025-01-01", "end": "2025-01-02"},
         "geometry": {"type": "Polygon",
                      "coordinates": [[[0, 60], [60, 60], [60, 70], [0, 70], [0, 60]]]}},
        )" + item(R"("i")", R"("x")", R"({"datetime": "2025-01-01T00:00:00Z"})") +
                                "]}",
                            &out, &places, &errors, 10),
              -1);
    // The word feature, not item, shows which reader ran. The Item has an id of its own, but the
    // plain reader looks for it among the properties.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"feature 2: the property id is missing or not a text"}));
    // The vectors are used again, so they are emptied to let the checks below see just what the
    // second call produced.
    out.clear();
    places.clear();
    errors.clear();
    ASSERT_EQ(catImportText(R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "stac_version": "1.0.0", "id": "outer",
         "properties": {"id": "p", "collection": "x", "start": "2025-01-01", "end": "2025-01-02"},
         "geometry": {"type": "Polygon",
                      "coordinates": [[[0, 60], [60, 60], [60, 70], [0, 70], [0, 60]]]}}]})",
                            &out, &places, &errors, 10),
              0)
        << errors[0];
    ASSERT_EQ(out.size(), 1u);
    // The id comes from the properties; the feature's own id, outer, is ignored.
    EXPECT_EQ(out[0].id, "p");
    // The outline runs along the parallels 60 and 70 and would suit a box, but plain GeoJSON joins
    // vertices by great circles, which bulge poleward of a parallel, so it has to stay a ring.
    EXPECT_EQ(out[0].footprint.kind, CAT_RING);
    EXPECT_EQ(out[0].footprint.v.size(), 4u);
    EXPECT_EQ(places, (std::vector<std::string>{"feature 1"}));
}

// Only the first Item is good; the others each break one rule, and still nothing of the good one
// may be kept. A missing and a null collection give the same message, as do a missing and a null
// datetime. A date without a time is refused here although the CSV and plain GeoJSON forms accept
// it.
TEST(CatImport, NamesEveryBadItemAndKeepsNothing) {
    const std::string at = R"({"datetime": "2025-01-01T00:00:00Z"})";
    // Each entry must stay on a single line, since a line break inside one would split it into two
    // Items. The order is tied to the expected messages below, so an entry added in the middle
    // shifts the numbers of those after it.
    std::string lines[] = {
        item(R"("a")", R"("c")", at),
        item("7", R"("c")", at),
        item(R"("b")", "", at),
        item(R"("b")", "null", at),
        item(R"("b")", "[1]", at),
        item(R"("")", R"("c")", at),
        item(R"("b")", R"("c")", "[]"),
        item(R"("b")", R"("c")", "{}"),
        item(R"("b")", R"("c")", R"({"datetime": null})"),
        item(R"("b")", R"("c")", R"({"datetime": 20250101})"),
        item(R"("b")", R"("c")", R"({"datetime": "2025-01-01"})"),
        item(R"("b")", R"("c")", R"({"datetime": null, "start_datetime": "2025-01-01T00:00:00Z"})"),
        item(R"("b")", R"("c")", R"({"datetime": null, "end_datetime": "2025-01-01T00:00:00Z"})"),
        item(
            R"("b")", R"("c")",
            R"({"start_datetime": "2025-01-01T00:00:00Z", "end_datetime": "2025-01-01T00:00:00"})"),
        item(
            R"("b")", R"("c")",
            R"({"start_datetime": "2025-01-02T00:00:00Z", "end_datetime": "2025-01-01T00:00:00Z"})"),
        item(R"("b")", R"("c")", at, "null"),
        R"({"type": "Feature", "id": "b", "collection": "c", "properties": {"datetime": "2025-01-01T00:00:00Z"}})",
        R"({"type": "FeatureCollection", "features": []})",
        R"({"type": "Feature", "id": "b")",
    };
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n\n";
    std::vector<std::string> expected = {
        "item 2 (line 3): the id is missing or not a text",
        "item 3 (line 5): no collection",
        "item 4 (line 7): no collection",
        "item 5 (line 9): the collection is not a text",
        "item 6 (line 11): the id is empty",
        "item 7 (line 13): no properties",
        "item 8 (line 15): no datetime, nor start_datetime and end_datetime",
        "item 9 (line 17): no datetime, nor start_datetime and end_datetime",
        "item 10 (line 19): the property datetime is not a text",
        "item 11 (line 21): datetime: date-time 2025-01-01: no T between the date and the time",
        "item 12 (line 23): start_datetime without end_datetime",
        "item 13 (line 25): end_datetime without start_datetime",
        "item 14 (line 27): end_datetime: date-time 2025-01-01T00:00:00: no offset (Z, +HH:MM or "
        "-HH:MM) after the time",
        "item 15 (line 29): the end_datetime 2025-01-01T00:00:00Z is before the start_datetime "
        "2025-01-02T00:00:00Z",
        "item 16 (line 31): no geometry, and a granule needs a footprint",
        "item 17 (line 33): no geometry, and a granule needs a footprint",
        "item 18 (line 35): not a Feature",
        "item 19 (line 37): not JSON",
    };
    std::vector<CatGranule> out;
    std::vector<std::string> places, errors;
    EXPECT_EQ(catImportText(text, &out, &places, &errors, 30), -1);
    // The broken JSON of the last line costs only that line its reading: it is named as Item 19,
    // and the Items before it are still checked one by one.
    EXPECT_EQ(errors, expected);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(places.empty());

    // In a collection, and alone; a geometry refused names where it went wrong.
    const std::string polygonWithHole =
        R"({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]],
                                               [[1, 1], [2, 1], [2, 2], [1, 1]]]})";
    struct Case {
        // The start of the message only. The collection gives item 2, as its good first Item is
        // counted, and the lone Item gives item 1 with no line number.
        std::string text, place;
    } cases[] = {
        {R"({"type": "FeatureCollection", "features": [)" + item(R"("a")", R"("c")", at) + ", " +
             item(R"("b")", R"("c")", at, polygonWithHole) + "]}",
         "item 2: geometry: "},
        {item(R"("b")", R"("c")", at, polygonWithHole), "item 1: geometry: "},
    };
    for (const Case &c : cases) {
        // Leaves the list with this call's messages alone, so that the size check below holds for
        // each case in turn.
        errors.clear();
        EXPECT_EQ(catImportText(c.text, &out, &places, &errors, 30), -1);
        ASSERT_EQ(errors.size(), 1u);
        // With a start position of 0, rfind can match only at the beginning of the text, which
        // makes this a prefix test. The rest of the message, the reason the geometry was refused,
        // is left open.
        EXPECT_EQ(errors[0].rfind(c.place, 0), 0u) << errors[0];
        EXPECT_TRUE(out.empty());
    }
}

// Checks two days for the number of granules in each product, their order and their reach over the
// poles and the 180 degree meridian, then makes one of them a second time to see that a day's
// number alone settles its content.
TEST(CatSimulate, DaysHoldTheThreeProductsInOrder) {
    std::vector<CatGranule> day0, day200, again;
    catSimulateDay(0, &day0);
    catSimulateDay(200, &day200);
    catSimulateDay(200, &again);
    for (const std::vector<CatGranule> *day : {&day0, &day200}) {
        // An entry starts at zero when first used, so a product missing from the day reads as 0 in
        // the checks below and fails them.
        std::map<std::string, int> count;
        int overPole = 0, across180 = 0;
        for (size_t k = 0; k < day->size(); ++k) {
            const CatGranule &g = (*day)[k];
            ++count[g.collection];
            // The order is strict: by start, and by id where starts are equal. Two granules
            // sharing both would fail as well as two in the wrong order.
            if (k > 0) {
                EXPECT_TRUE((*day)[k - 1].start < g.start ||
                            ((*day)[k - 1].start == g.start && (*day)[k - 1].id < g.id));
            }
            if (g.collection == catSimImager) {
                // Five minutes each: the 288 granules expected below add up to 288 x 300 = 86400
                // seconds, one whole day.
                EXPECT_EQ(g.end - g.start, 300);
                // The two answers are joined before they are added, so a granule counts once for
                // whichever pole it holds. The longitude 0 is arbitrary, as all meridians meet at
                // a pole.
                overPole +=
                    catContainsPoint(g.footprint, 0, 90) | catContainsPoint(g.footprint, 0, -90);
                // A rectangle with the same longitude on both sides has no width, so it serves as
                // the 180 degree meridian from pole to pole.
                CatShape line;
                ASSERT_EQ(catRectFromRequest(180, -90, 180, 90, &line), 0);
                across180 += catMeetsSelection(g.footprint, line);
            }
        }
        EXPECT_EQ(count[catSimImager], 288);
        EXPECT_EQ(count[catSimTiles], 648);
        // This product's count is held to a range, where the other two must match exactly.
        EXPECT_GE(count[catSimProfiler], 28);
        EXPECT_LE(count[catSimProfiler], 31);
        // About 29 passes a day near each pole and over the 180 degree meridian.
        EXPECT_GT(overPole, 20);
        EXPECT_GT(across180, 20);
    }
    // Fatal on a mismatch, because the loop reads both days by one index.
    ASSERT_EQ(day200.size(), again.size());
    for (size_t k = 0; k < again.size(); ++k) {
        EXPECT_EQ(day200[k].id, again[k].id);
        // Longitudes are compared exactly: a repeated day has to give the same numbers to the last
        // bit, not merely close ones.
        EXPECT_EQ(day200[k].footprint.lon, again[k].footprint.lon);
    }
}

} // namespace
