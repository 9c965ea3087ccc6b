/*
 * Tests the text and link writing of STAC Items by comparing it with independent results. JSON
 * escaping is checked against nlohmann's own dump, percent encoding against a fixed table, and
 * whole Items by parsing what catStacItemWrite produced. The last test compares the thumbnail's
 * mark, as text, with numbers formatted by ZS_FormatNumber.
 */
#include "catStacItem.h"

#include "ZS_Search.h"

#include <gtest/gtest.h>
#include <math.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

using json = nlohmann::json;

namespace {

// Texts are escaped as the JSON library escapes them, those it copies as they are and those it
// does not alike.
TEST(CatStacItem, TextsAreEscapedAsTheJsonLibraryEscapesThem) {
    const char *const texts[] = {
        "",
        "PRF.20250101.000000",
        "a b/c:d?e#f~",
        "quote \" inside",
        "back\\slash",
        "tab\tand\nnewline",
        "\x01\x1f control",
        "del \x7f",
        "caf\xc3\xa9",
        "bad \xff utf-8",
    };
    for (const char *text : texts) {
        // Starting from "x" shows that the text is appended and what the string already held is
        // kept.
        std::string out = "x";
        catStacJsonString(text, &out);
        // With ensure_ascii false, valid UTF-8 stays as it is; the replace handler turns the lone
        // \xff into U+FFFD, where the default handler would throw.
        EXPECT_EQ(out, "x" + json(text).dump(-1, ' ', false, json::error_handler_t::replace))
            << text;
    }
}

TEST(CatStacItem, PercentEncodingKeepsOnlyUnreservedBytes) {
    struct Case {
        const char *text, *encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"%\xff", "%25%FF"},
    };
    for (const Case &c : cases) {
        std::string out = "x";
        catStacPercentEncode(c.text, &out);
        EXPECT_EQ(out, std::string("x") + c.encoded) << c.text;
    }
}

// An Item's links point where the places it is written with say, also for the next Item of the
// same collection written with other places.
TEST(CatStacItem, LinksFollowThePlacesOfEachItem) {
    CatFetched g;
    g.gid = 1;
    g.id = "G 1";
    g.cid = 0;
    g.start = 0;
    g.end = 60;
    g.footprint.kind = CAT_POINT;
    g.footprint.lon = {10};
    g.footprint.lat = {20};
    g.centerLon = 10;
    g.centerLat = 20;
    // Only the API place changes between rounds, so a collection link kept from the first Item
    // would fail the second.
    for (const char *api : {"http://a.example/stac", "http://b.example/api"}) {
        std::string out;
        catStacItemWrite(g, "the swaths", {api, "http://a.example/cgi-bin"}, &out);
        json item = json::parse(out);
        // The space is encoded in links only; the "collection" member checked below keeps the
        // plain name.
        std::string collection = std::string(api) + "/collections/the%20swaths";
        ASSERT_EQ(item["links"].size(), 4u);
        EXPECT_EQ(item["links"][0]["href"], collection + "/items/G%201");
        EXPECT_EQ(item["links"][1]["href"], collection);
        EXPECT_EQ(item["links"][2]["href"], collection);
        EXPECT_EQ(item["links"][3]["href"], std::string(api) + "/");
        EXPECT_EQ(item["collection"], "the swaths");
        EXPECT_EQ(item["geometry"], json::parse(R"({"type":"Point","coordinates":[10,20]})"));
        EXPECT_EQ(item["bbox"], json::parse("[10,20,10,20]"));
        EXPECT_EQ(item["assets"]["thumbnail"]["href"],
                  "http://a.example/cgi-bin/zelflat?map=world&srect=10,20,10,20&gmark=10.0,20.0");
    }
}

// The thumbnail's granule mark is the centre to a millionth of a degree as zelsearch writes that
// number: centres of every size, near 0 and whole ones among them.
TEST(CatStacItem, ThumbnailMarksTheCentreAsZelsearchWritesIt) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-180, 180);
    std::vector<double> centres = {0,          -0.0,      5,         -90,    179.9999995,
                                   -0.0000004, 0.0000006, -0.00009,  0.0001, -0.00015,
                                   0.001,      12.5,      -33.000001};
    // Dividing by 1 up to 10^7 brings some centres down to about the rounding step of 0.000001.
    for (int k = 0; k < 2000; ++k)
        centres.push_back(u(rng) * pow(10, -(k % 8)));
    // The footprint stays at 0,0 while the centre moves, so the mark has to come from centerLon
    // and centerLat.
    CatFetched g;
    g.id = "G";
    g.cid = 0;
    g.start = g.end = 0;
    g.footprint.kind = CAT_POINT;
    g.footprint.lon = {0};
    g.footprint.lat = {0};
    auto number = [](double v) {
        char buf[ZS_NUMBER_BYTES];
        // Adding 0.0 turns negative zero into zero: -0.0000004 scales to -0.4, rounds to -0.0 and
        // ends as 0.0.
        return std::string(buf, ZS_FormatNumber(round(v * 1e6) / 1e6 + 0.0, buf));
    };
    for (size_t k = 0; k < centres.size(); ++k) {
        g.centerLon = centres[k];
        // Latitudes come from the list read backwards, which pairs unlike sizes; halving keeps
        // them within 90 degrees, as 179.9999995 gives -89.99999975.
        g.centerLat = -centres[centres.size() - 1 - k] / 2;
        std::string out;
        catStacItemWrite(g, "c", {"http://a", "http://b"}, &out);
        std::string href = json::parse(out)["assets"]["thumbnail"]["href"];
        // The 7 is the length of "&gmark="; the mark ends the address, so the rest is compared
        // whole.
        EXPECT_EQ(href.substr(href.find("&gmark=") + 7),
                  number(g.centerLon) + "," + number(g.centerLat))
            << g.centerLon << " " << g.centerLat;
    }
}

} // namespace
