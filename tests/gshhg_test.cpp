// Reading GSHHG's binned files: small netCDF files written here, decoded to pieces in arc
// minutes, and damaged ones refused.
#include "gshhg.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <unistd.h>

namespace {

// The contents of a binned file with 20-degree bins (18 x 9), of any kind.
struct Fixture {
    GshhgKind kind = GSHHG_RIVER;
    std::vector<int> firstSeg = std::vector<int>(162, 0);
    std::vector<short> nsegInBin = std::vector<short>(162, 0);
    std::vector<int> firstPt;
    std::vector<short> nptsInSeg, level; // borders and rivers
    std::vector<int> info, polyId;       // shorelines
    std::vector<signed char> ant;        // shorelines
    std::vector<double> area;            // shorelines
    std::vector<unsigned short> u, v;    // relative longitude, latitude
    int nbins = 162;                     // N_bins_in_file as written
};

// Writes f to path as a classic netCDF file; false when the library refuses.
bool writeFixture(const std::string &path, const Fixture &f) {
    int nc, scalar, bins, segs, pts, polys = 0;
    if (nc_create(path.c_str(), NC_CLOBBER, &nc) != NC_NOERR)
        return false;
    nc_def_dim(nc, "Dimension_of_scalar", 1, &scalar);
    nc_def_dim(nc, "Dimension_of_bin_arrays", 162, &bins);
    nc_def_dim(nc, "Dimension_of_segment_arrays", f.firstPt.size(), &segs);
    nc_def_dim(nc, "Dimension_of_point_arrays", f.u.size(), &pts);
    if (f.kind == GSHHG_SHORE)
        nc_def_dim(nc, "Dimension_of_polygon_array", f.area.size(), &polys);
    struct Var {
        const char *name;
        nc_type type;
        int dim;
        const void *data;
    };
    int binMin = 1200, nx = 18, ny = 9, nseg = (int)f.firstPt.size(), npt = (int)f.u.size();
    std::vector<Var> vars = {
        {"Bin_size_in_minutes", NC_INT, scalar, &binMin},
        {"N_bins_in_360_longitude_range", NC_INT, scalar, &nx},
        {"N_bins_in_180_degree_latitude_range", NC_INT, scalar, &ny},
        {"N_bins_in_file", NC_INT, scalar, &f.nbins},
        {"N_segments_in_file", NC_INT, scalar, &nseg},
        {"N_points_in_file", NC_INT, scalar, &npt},
        {"Id_of_first_segment_in_a_bin", NC_INT, bins, f.firstSeg.data()},
        {"N_segments_in_a_bin", NC_SHORT, bins, f.nsegInBin.data()},
        {"Id_of_first_point_in_a_segment", NC_INT, segs, f.firstPt.data()},
        {"Relative_longitude_from_SW_corner_of_bin", NC_SHORT, pts, f.u.data()},
        {"Relative_latitude_from_SW_corner_of_bin", NC_SHORT, pts, f.v.data()},
    };
    if (f.kind == GSHHG_SHORE) {
        vars.push_back(
            {"Embedded_npts_levels_exit_entry_for_a_segment", NC_INT, segs, f.info.data()});
        vars.push_back({"Id_of_GSHHS_ID", NC_INT, segs, f.polyId.data()});
        vars.push_back({"Embedded_ANT_flag", NC_BYTE, segs, f.ant.data()});
        vars.push_back({"The_km_squared_area_of_polygons", NC_DOUBLE, polys, f.area.data()});
    } else {
        vars.push_back({"N_points_for_a_segment", NC_SHORT, segs, f.nptsInSeg.data()});
        vars.push_back({"Hierarchial_level_of_a_segment", NC_SHORT, segs, f.level.data()});
    }
    std::vector<int> ids(vars.size());
    for (size_t i = 0; i < vars.size(); i++)
        nc_def_var(nc, vars[i].name, vars[i].type, 1, &vars[i].dim, &ids[i]);
    nc_enddef(nc);
    bool ok = true;
    for (size_t i = 0; i < vars.size(); i++)
        ok = nc_put_var(nc, ids[i], vars[i].data) == NC_NOERR && ok;
    return nc_close(nc) == NC_NOERR && ok;
}

class Gshhg : public ::testing::Test {
  protected:
    std::string path = "/tmp/gshhg_test_" + std::to_string((long)getpid()) + ".nc";
    void TearDown() override { std::remove(path.c_str()); }

    // Two river segments: one in the bin at 70..90 N, 180..200 E (which comes out at -180..-160),
    // one in the bin at 90..70 S, 0..20 E.
    Fixture rivers() {
        Fixture f;
        f.firstSeg[9] = 0;
        f.nsegInBin[9] = 1;
        f.firstSeg[144] = 1;
        f.nsegInBin[144] = 1;
        f.firstPt = {0, 3};
        f.nptsInSeg = {3, 2};
        f.level = {1, 4};
        f.u = {0, 65535, 40000, 0, 65535};
        f.v = {0, 32768, 65535, 0, 65535};
        return f;
    }
};

TEST_F(Gshhg, MinutesRoundHalfUp) {
    struct {
        int edge;
        unsigned rel;
        int bin, want;
    } cases[] = {
        {0, 0, 300, 0},           {0, 65535, 300, 300}, {-5400, 32768, 1200, -4800},
        {600, 40000, 1200, 1332}, // 732.4 minutes in
        {0, 109, 300, 0},         // 0.499 of a minute
        {0, 110, 300, 1},         // 0.504 of a minute
    };
    for (auto c : cases)
        EXPECT_EQ(gshhgMinutes(c.edge, c.rel, c.bin), c.want) << c.rel << " of " << c.bin;
}

TEST_F(Gshhg, DecodesBinsAndPoints) {
    ASSERT_TRUE(writeFixture(path, rivers()));
    GshhgFile file;
    std::string err;
    ASSERT_EQ(gshhgRead(path, GSHHG_RIVER, &file, &err), 0) << err;
    EXPECT_EQ(file.binMinutes, 1200);
    ASSERT_EQ(file.pieces.size(), 2u);
    EXPECT_EQ(file.pieces[0].level, 1);
    EXPECT_EQ(file.pieces[0].polygon, -1);
    // Shorts read as unsigned: 40000 is 732 minutes east of the bin's edge, not west of it.
    EXPECT_EQ(file.pieces[0].pts,
              (std::vector<MinPoint>{{4200, -10800}, {4800, -9600}, {5400, -10068}}));
    EXPECT_EQ(file.pieces[1].level, 4);
    EXPECT_EQ(file.pieces[1].pts, (std::vector<MinPoint>{{-5400, 0}, {-4200, 1200}}));

    // A shoreline file: count, level and sides packed in one word, the polygon's area made
    // positive, the Antarctic flag.
    Fixture s;
    s.kind = GSHHG_SHORE;
    s.firstSeg[100] = 0;
    s.nsegInBin[100] = 1;
    s.firstPt = {0};
    s.info = {3 << 9 | 2 << 6 | 4 << 3 | 4};
    s.polyId = {1};
    s.ant = {1};
    s.area = {-5.0, -12.5};
    s.u = {0, 100, 0};
    s.v = {0, 100, 0};
    ASSERT_TRUE(writeFixture(path, s));
    ASSERT_EQ(gshhgRead(path, GSHHG_SHORE, &file, &err), 0) << err;
    ASSERT_EQ(file.pieces.size(), 1u);
    EXPECT_EQ(file.pieces[0].level, 2);
    EXPECT_EQ(file.pieces[0].polygon, 1);
    EXPECT_EQ(file.pieces[0].ant, 1);
    EXPECT_EQ(file.pieces[0].pts.size(), 3u);
    EXPECT_EQ(file.area, (std::vector<double>{5.0, 12.5}));
    // Bin 100 is row 5, column 10: 30 to 10 S, 200 to 220 E, that is -160 to -140.
    EXPECT_EQ(file.pieces[0].pts[0], (MinPoint{-1800, -9600}));
}

TEST_F(Gshhg, RefusesDamagedFiles) {
    struct {
        const char *what;
        void (*damage)(Fixture *);
        const char *reason;
    } cases[] = {
        {"points beyond the file", [](Fixture *f) { f->nptsInSeg[1] = 3; }, "points of segment 1"},
        {"segments beyond the file", [](Fixture *f) { f->nsegInBin[144] = 2; },
         "segments of bin 144"},
        {"a negative first point", [](Fixture *f) { f->firstPt[0] = -1; }, "points of segment 0"},
        {"bin count off", [](Fixture *f) { f->nbins = 161; }, "do not fit"},
    };
    for (auto c : cases) {
        Fixture f = rivers();
        c.damage(&f);
        ASSERT_TRUE(writeFixture(path, f)) << c.what;
        GshhgFile file;
        std::string err;
        EXPECT_EQ(gshhgRead(path, GSHHG_RIVER, &file, &err), -1) << c.what;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    }
    // A river file read as shorelines lacks their variables; a missing file names itself.
    ASSERT_TRUE(writeFixture(path, rivers()));
    GshhgFile file;
    std::string err;
    EXPECT_EQ(gshhgRead(path, GSHHG_SHORE, &file, &err), -1);
    EXPECT_NE(err.find("Embedded_npts_levels_exit_entry_for_a_segment"), std::string::npos) << err;
    EXPECT_EQ(gshhgRead("/nonexistent/binned_river_c.nc", GSHHG_RIVER, &file, &err), -1);
    EXPECT_NE(err.find("/nonexistent/binned_river_c.nc"), std::string::npos) << err;
    EXPECT_EQ(gshhgPath("/d", GSHHG_BORDER, 'i'), "/d/binned_border_i.nc");
}

} // namespace
