#include "ZS_Search.h"

#include "catRecord.h"

#include "sqtGeometry.h"
#include "sqtInOut.h"
#include "sqtLocation.h"

#include "QV.h"
#include "qv_setup.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

class ZSSearch : public QVSetup {};

// Both catalogue settings may be left out: finding the catalogue then records no error, which a
// later failure page would show in place of its own. The setting's name tells a file from a
// server, whatever characters the file's path holds.
TEST_F(ZSSearch, TheCatalogueSettingsAreOptional) {
    struct Case {
        const char *setup;
        std::string target;
        CatKind kind;
    } cases[] = {
        {"", root.path() + "/data/catalogue.sqlite", CAT_SQLITE},
        {"CatalogueFile /srv/cat.sqlite\n", "/srv/cat.sqlite", CAT_SQLITE},
        {"CatalogueFile /srv/a=b/cat.sqlite\n", "/srv/a=b/cat.sqlite", CAT_SQLITE},
        {"CatalogueFile dbname=cat.sqlite\n", "dbname=cat.sqlite", CAT_SQLITE},
        {"CatalogueFile /srv/cat.sqlite\nCatalogueDSN dbname=granules\n", "dbname=granules",
         CAT_POSTGRES},
    };
    for (const Case &c : cases) {
        QV_Reset();
        root.writeSetup(std::string("TopDir ") + root.path() + "\n" + c.setup);
        ASSERT_EQ(QV_Init(), 0);
        QV_Err(0, "%s", ""); // QV_Init's own reads record the names this setup lacks
        CatKind kind;
        EXPECT_EQ(ZS_CatalogueTarget(&kind), c.target) << c.setup;
        EXPECT_EQ(kind, c.kind) << c.setup;
        EXPECT_STREQ(QV_Errstr, "") << c.setup;
    }
}

// What write writes to its stream, whole; write must succeed.
static std::string written(const std::function<int(FILE *)> &write) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(write(out), 0);
    fclose(out);
    std::string all(text, size);
    free(text);
    return all;
}

// The answer as written, without its header.
static std::string answerText(const CatResult &result, long long offset) {
    std::string all = written([&](FILE *out) { return ZS_WriteAnswer(result, offset, out); });
    return all.substr(all.find("\n\n") + 2);
}

// Ids and collection names are any bytes a catalogue was given: quotes, control characters and
// bytes that are not UTF-8 come out escaped or replaced, never raw and never as a failure.
TEST(ZSAnswer, EscapesTextsAndReplacesBadUtf8) {
    const char *fffd = "\xef\xbf\xbd";
    struct Case {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote\"back\\slash/<", "\"quote\\\"back\\\\slash/<\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f\0z", 5), "\"\\u0001\\u001f\x7f\\u0000z\""},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"bad\xff\xfe", "\"bad" + std::string(fffd) + fffd + "\""},
        {"cut\xe2\x82", "\"cut" + std::string(fffd) + "\""},
        {"overlong\xc0\xaf", "\"overlong" + std::string(fffd) + fffd + "\""},
        {"surrogate\xed\xa0\x80.", "\"surrogate" + std::string(fffd) + fffd + fffd + ".\""},
    };
    for (const Case &c : cases) {
        CatResult result;
        result.total = 1125899906842625;
        result.names = {"other", c.text};
        CatFetched g{};
        ASSERT_EQ(catParseFootprint("box 0 0 1 1", &g.footprint), 0);
        catShapeCenter(g.footprint, &g.centerLon, &g.centerLat);
        g.id = c.text;
        g.cid = 1;
        g.start = 1735689600;
        g.end = 1735689900;
        result.granules.push_back(g);
        EXPECT_EQ(answerText(result, 1125899906842624),
                  "{\"total\":1125899906842625,\"offset\":1125899906842624,\"granules\":[{\"id\":" +
                      c.json + ",\"collection\":" + c.json +
                      ",\"start\":\"2025-01-01T00:00:00Z\",\"end\":\"2025-01-01T00:05:00Z\","
                      "\"center\":[0.5,0.5],\"box\":[0.0,0.0,1.0,1.0],"
                      "\"footprint\":[[0.0,0.0],[1.0,0.0],[1.0,1.0],[0.0,1.0]]}]}\n")
            << c.json;

        CatMeta meta;
        meta.collections = {c.text};
        EXPECT_EQ(written([&](FILE *out) { return ZS_WriteCollections(meta, out); }),
                  "Content-type: application/json\n\n{\"collections\":[{\"name\":" + c.json +
                      "}]}\n")
            << c.json;
    }
}

// Numbers in the answer come out in ZS_FormatNumber's form, as the JSON library lays them out but
// with the shortest digits (33.42402302545241, where the library wrote 33.424023025452414). The
// centre is rounded to a micro-degree and never -0.
TEST(ZSAnswer, WritesNumbersAsTheJsonLibraryDoes) {
    struct Case {
        const char *footprint, *json; // the footprint's text form; the answer from the centre on
    } cases[] = {
        {"box -40 20 -30 30",
         "\"center\":[-35.0,25.0],\"box\":[-40.0,20.0,-30.0,30.0],"
         "\"footprint\":[[-40.0,20.0],[-30.0,20.0],[-30.0,30.0],[-40.0,30.0]]"},
        {"box 170 -12.345 -170 21.606555041101814",
         "\"center\":[180.0,4.630778],\"box\":[170.0,-12.345,-170.0,21.606555041101814],"
         "\"footprint\":[[170.0,-12.345],[-170.0,-12.345],[-170.0,21.606555041101814],"
         "[170.0,21.606555041101814]]"},
        {"-12.345 0, -12 0, -12 1",
         "\"center\":[-12.115006,0.333331],\"footprint\":[[-12.345,0.0],[-12.0,0.0],[-12.0,1.0]]"},
        {"-0 -1e-6, 0.001 -1e-6, 0.001 1e-6",
         "\"center\":[0.000667,0.0],\"footprint\":[[-0.0,-1e-06],[0.001,-1e-06],[0.001,1e-06]]"},
        {"0.0001 0.001, 0.002 0.001, 0.002 0.0025", "\"center\":[0.001367,0.0015],\"footprint\":[["
                                                    "0.0001,0.001],[0.002,0.001],[0.002,0.0025]]"},
        {"33.424023025452414 -1e-05, 34 -1e-05, 34 1.0000000000000002",
         "\"center\":[33.807999,0.333327],\"footprint\":[[33.42402302545241,-1e-05],"
         "[34.0,-1e-05],[34.0,1.0000000000000002]]"},
    };
    for (const Case &c : cases) {
        CatResult result;
        result.total = 1;
        result.names = {"c"};
        CatFetched g{};
        ASSERT_EQ(catParseFootprint(c.footprint, &g.footprint), 0) << c.footprint;
        catShapeCenter(g.footprint, &g.centerLon, &g.centerLat);
        g.id = "g";
        result.granules.push_back(g);
        std::string text = answerText(result, 0);
        size_t at = text.find("\"center\"");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at), std::string(c.json) + "}]}\n") << c.footprint;
    }
}

// The number's text: a point or an exponent as the JSON library places them, the shortest digits.
TEST(ZSNumber, LaysOutTheShortestDigitsAsTheJsonLibraryDoes) {
    struct Case {
        double v;
        const char *text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5.0, "5.0"},
        {-180.0, "-180.0"},
        {100.0, "100.0"},
        {123456789012345.0, "123456789012345.0"}, // the longest whole number with a point
        {1e15, "1e+15"},
        {1.5e16, "1.5e+16"},
        {12.345, "12.345"},
        {0.1, "0.1"},
        {1.0000000000000002, "1.0000000000000002"},
        {-21.606555041101814, "-21.606555041101814"},
        {33.424023025452414, "33.42402302545241"},
        {0.001, "0.001"},
        {0.0012, "0.0012"},
        {0.0001, "0.0001"}, // the smallest without an exponent
        {0.00012345678901234567, "0.00012345678901234567"},
        {1e-05, "1e-05"},
        {-2.5e-07, "-2.5e-07"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {NAN, "null"},
        {INFINITY, "null"},
        {-INFINITY, "null"},
    };
    for (const Case &c : cases) {
        char out[ZS_NUMBER_BYTES];
        EXPECT_EQ(std::string(out, ZS_FormatNumber(c.v, out)), c.text) << c.text;
    }
}

// Whole numbers come out with all their digits, each group of eight as exact as the first.
TEST(ZSNumber, WritesEveryDigitOfWholeNumbers) {
    const unsigned seed = 20250102;
    std::mt19937_64 rng(seed);
    std::vector<unsigned long> wholes;
    for (unsigned long v = 0; v < 100000; ++v)
        wholes.push_back(v);
    for (unsigned long ten = 10; ten <= 100000000000000; ten *= 10)
        for (unsigned long v : {ten - 1, ten, ten + 1, ten * 9 + ten - 1})
            wholes.push_back(v);
    for (int k = 0; k < 100000; ++k)
        wholes.push_back(rng() % (k % 2 ? 100000000 : 1000000000000000));
    for (unsigned long v : wholes) {
        char out[ZS_NUMBER_BYTES];
        ASSERT_EQ(std::string(out, ZS_FormatNumber((double)v, out)), std::to_string(v) + ".0")
            << " seed " << seed;
    }
}

// Against the JSON library on random doubles of every size and on coordinates: the text is a JSON
// number that reads back as the same double, never longer than the library's, with an exponent
// exactly when the library writes one.
TEST(ZSNumber, ReadsBackAndIsNoLongerThanTheJsonLibrarys) {
    const unsigned seed = 20250101;
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> degrees(-180, 180), small(-1e-3, 1e-3);
    for (int k = 0; k < 300000; ++k) {
        double v;
        if (k % 3 == 0) {
            unsigned long bits = rng();
            memcpy(&v, &bits, 8);
            if (!isfinite(v))
                continue;
        } else
            v = k % 3 == 1 ? degrees(rng) : small(rng);
        char out[ZS_NUMBER_BYTES];
        std::string text(out, ZS_FormatNumber(v, out));
        std::string library = nlohmann::json(v).dump();
        double back = nlohmann::json::parse(text).get<double>();
        ASSERT_EQ(memcmp(&back, &v, 8), 0) << text << " seed " << seed;
        ASSERT_LE(text.size(), library.size()) << text << " " << library << " seed " << seed;
        ASSERT_EQ(text.find('e') == std::string::npos, library.find('e') == std::string::npos)
            << text << " " << library << " seed " << seed;
    }
}

// The coverage answer: trixels by the mesh's compact names, their counts and their corners in
// the mesh's order, in degrees to a millionth (the south pole, where the mesh's longitude is 0,
// among them). Every trixel of level 3 written is read back: its name gives its offset, and its
// corners lie where the mesh puts them.
TEST(ZSCoverage, NamesEachTrixelAndGivesItsCorners) {
    CatResult result;
    result.total = 7;
    result.coverage = {{0, 5}, {79, 3}};
    EXPECT_EQ(written([&](FILE *out) { return ZS_WriteCoverage(result, 1, out); }),
              "Content-type: application/json\n\n"
              "{\"level\":1,\"total\":7,\"trixels\":["
              "{\"name\":\"1:1\",\"count\":5,\"corners\":"
              "[[-31.717474,0.0],[0.0,0.0],[-20.905157,30.0]]},"
              "{\"name\":\"20:4\",\"count\":3,\"corners\":"
              "[[-121.717474,-54.0],[-58.282526,-54.0],[0.0,-90.0]]}]}\n");

    const int level = 3;
    result.coverage.clear();
    for (long t = 0; t < 20L << (2 * level); ++t)
        result.coverage.push_back({t, t + 1});
    std::string all = written([&](FILE *out) { return ZS_WriteCoverage(result, level, out); });
    nlohmann::json answer = nlohmann::json::parse(all.substr(all.find("\n\n") + 2));
    EXPECT_EQ(answer["level"], level);
    ASSERT_EQ(answer["trixels"].size(), result.coverage.size());
    for (long t = 0; t < (long)result.coverage.size(); ++t) {
        const nlohmann::json &x = answer["trixels"][(size_t)t];
        std::string name = x["name"];
        Sqt_Trixel tr;
        ASSERT_EQ(sqtInput(name.c_str(), &tr), 0) << name;
        EXPECT_EQ(tr.len, level) << name;
        EXPECT_EQ(sq_tr2off(&tr), t) << name;
        EXPECT_EQ(x["count"], t + 1) << name;
        sq_xyz(&tr);
        sq_norm(&tr, 1);
        for (int c = 0; c < 3; ++c) {
            double lon = x["corners"][c][0], lat = x["corners"][c][1];
            EXPECT_TRUE(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90) << name;
            double v[3];
            ll2xyz(lon, lat, v);
            double d = sqrt(pow(v[0] - tr.corners[c][0], 2) + pow(v[1] - tr.corners[c][1], 2) +
                            pow(v[2] - tr.corners[c][2], 2));
            EXPECT_LT(d, 2e-8) << name << " corner " << c; // a millionth of a degree is 1.7e-8
        }
    }
}
