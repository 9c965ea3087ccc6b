// wdbtile-info on fixture files: the tile listing, totals and level histogram of a sound file,
// and one report with its offset for each kind of damage.
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Result of one run. The status is the exit code, or -1 if the program could not be started or did
// not exit normally; out holds standard output and standard error together.
struct ToolRun {
    int status;
    std::string out;
};

// The process id in the file name keeps test programs running at the same time apart.
ToolRun runInfo(const std::string &bytes) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("wdbtile-info-" + std::to_string(getpid())))
            .string();
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the program opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    FILE *p = popen((std::string(WDBTILE_INFO_BIN) + " '" + path + "' 2>&1").c_str(), "r");
    ToolRun r{-1, ""};
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        r.out += buf;
    // pclose must come after the output is read to its end. A failed popen gives -1, which
    // WIFEXITED rejects, so the status stays -1.
    int st = p ? pclose(p) : -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::filesystem::remove(path);
    return r;
}

} // namespace

TEST(WdbtileInfo, ListsTilesLayersAndLevels) {
    WdbtileWriter w;
    // Level 0 ends a polyline. These points lie in tile [5][9], as (10 + 90) / 20 = 5 and (5 +
    // 180) / 20 = 9 rounded down.
    w.polyline(0, {{10, 5, 3}, {10.5, 5.5, 5}, {11, 6, 0}});
    w.polyline(0, {{12, 7, 2}, {12, 8, 0}});
    w.polyline(2, {{13, 7, 1}, {13, 8, 0}});
    // Written last but listed first, since the report follows tile order. Its list takes one
    // 6-byte record and an end record, 648 + 12 = 660, where tile [5][9] starts; seven points and
    // an end record there reach 708.
    w.polyline(1, {{-75, -170, 0}});
    ToolRun r = runInfo(w.bytes());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "tile [0][0] lat -90..-70 lon -180..-160 offset 648: lakes and rivers 1 points "
              "1 polylines;\n"
              "tile [5][9] lat 10..30 lon 0..20 offset 660: coastline 5 points 2 "
              "polylines; boundaries 2 2 points 1 polylines;\n"
              "2 tiles with data, 708 bytes\n"
              "layer 0 coastline: 5 points, 2 polylines\n"
              "layer 1 lakes and rivers: 1 points, 1 polylines\n"
              "layer 2 boundaries 2: 2 points, 1 polylines\n"
              "layer 3 boundaries 3: 0 points, 0 polylines\n"
              "detail levels: 0:4 1:1 2:1 3:1 4:0 5:1 6:0 7:0 8:0 9:0 10:0 11:0 12:0 "
              "13:0 14:0 15:0\n");
}

TEST(WdbtileInfo, ReportsEachDamageWithItsOffset) {
    // Two points at offsets 648 and 654 and the end record at 660. The writer itself is returned
    // so that a case can still alter the index before taking the bytes.
    auto sound = [] {
        WdbtileWriter w;
        w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 0}});
        return w;
    };
    struct Case {
        const char *what;
        std::string bytes;
        std::string line;
    };
    std::vector<Case> cases;
    // The index takes 9 x 18 entries of 4 bytes, 648 in all, so 100 bytes stop inside it.
    cases.push_back({"short index", std::string(100, '\0'),
                     "damaged: offset 100: the file ends inside the tile index\n"});
    cases.push_back(
        {"cut record", sound().bytes().substr(0, 648 + 9),
         "damaged: offset 654, tile [4][9]: record cut short by the end of the file\n"});
    cases.push_back({"no end record", sound().bytes().substr(0, 648 + 12),
                     "damaged: offset 660, tile [4][9]: point list ends with the file, without its "
                     "end record\n"});
    {
        WdbtileWriter w = sound();
        w.setOffset(0, 1, -6);
        // Offset 40 points into the index itself, yet no damage line is expected for it.
        w.setOffset(0, 2, 40);
        w.setOffset(0, 3, 100000);
        cases.push_back({"offsets", w.bytes(),
                         "damaged: offset 4, tile [0][1]: negative list offset -6\n"
                         "damaged: offset 12, tile [0][3]: list offset 100000 past the end of the "
                         "file\n"});
    }
    {
        WdbtileWriter w;
        // The second hex digit from the right holds the layer plus one, the last the level: 0x0013
        // is layer 0, level 3. This record is sound and opens the polyline that the 0x0023 record,
        // layer 1, interrupts.
        w.record(4, 9, 0x0013, 0, 0);
        w.record(4, 9, 0x0053, 0, 0);
        w.record(4, 9, 0x0023, 0, 0);
        w.record(4, 9, 0x0010, 6000, 0);
        // Starts a new polyline, as the level-0 record before it closed the last one. The missing
        // end is noticed only at the end record, hence offset 678 and not 672.
        w.record(4, 9, 0x0011, 0, 0);
        cases.push_back({"records", w.bytes(),
                         "damaged: offset 654, tile [4][9]: layer number 5 (the loader leaves the "
                         "point out)\n"
                         "damaged: offset 660, tile [4][9]: point of layer 1 inside a polyline of "
                         "another layer\n"
                         "damaged: offset 666, tile [4][9]: latitude 6000 arc minutes\n"
                         "damaged: offset 678, tile [4][9]: polyline of layer 0 without its "
                         "level-0 end point (never drawn)\n"});
    }
    {
        // Coordinates at their bounds pass; one arc minute beyond is reported, on either side.
        WdbtileWriter w;
        w.record(4, 9, 0x0012, 5400, 10800);
        w.record(4, 9, 0x0012, -5400, -10800);
        w.record(4, 9, 0x0012, 0, 10801);
        w.record(4, 9, 0x0012, 0, -10801);
        w.record(4, 9, 0x0012, 5401, 0);
        // Level 0 closes the polyline, so the coordinate reports are not joined by one about a
        // missing end point.
        w.record(4, 9, 0x0010, -5401, 0);
        cases.push_back({"coordinates", w.bytes(),
                         "damaged: offset 660, tile [4][9]: longitude 10801 arc minutes\n"
                         "damaged: offset 666, tile [4][9]: longitude -10801 arc minutes\n"
                         "damaged: offset 672, tile [4][9]: latitude 5401 arc minutes\n"
                         "damaged: offset 678, tile [4][9]: latitude -5401 arc minutes\n"});
    }
    for (const Case &c : cases) {
        ToolRun r = runInfo(c.bytes);
        EXPECT_EQ(r.status, 1) << c.what;
        std::string damage;
        size_t from = 0;
        // Keeps the damage lines alone, each with its newline, in the order printed. Comparing
        // them whole makes an extra or missing report fail as well as a wrong one.
        while ((from = r.out.find("damaged: ", from)) != std::string::npos) {
            size_t end = r.out.find('\n', from);
            damage += r.out.substr(from, end + 1 - from);
            from = end;
        }
        EXPECT_EQ(damage, c.line) << c.what << "\n" << r.out;
    }
}
