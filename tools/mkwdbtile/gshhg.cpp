// Reading GSHHG's binned netCDF files. Each file holds bins (row 0 the northernmost band, column
// 0 starting at longitude 0), each bin a run of segments, each segment a run of points given
// relative to the bin's south-west corner. No state is kept between calls.
#include "gshhg.h"

#include <netcdf.h>

#include <cstdint>
#include <type_traits>

// Any length: the variable is read whatever its size.
static const size_t ANY_LENGTH = (size_t)-1;
template <typename T>
static int readVar(int nc, const char *name, size_t want, std::vector<T> *out, std::string *err);
static int readScalar(int nc, const char *name, int *out, std::string *err);
static size_t varLength(int nc, int var);

// For example, GSHHG_SHORE with resolution i gives dir/binned_GSHHS_i.nc.
std::string gshhgPath(const std::string &dir, GshhgKind kind, char res) {
    const char *stem = kind == GSHHG_SHORE ? "GSHHS" : kind == GSHHG_BORDER ? "border" : "river";
    return dir + "/binned_" + stem + "_" + res + ".nc";
}

int gshhgMinutes(int edge, unsigned rel, int binMinutes) {
    // Adding half the divisor before the integer division rounds half up. With a 1200-minute bin,
    // rel 65535 gives exactly edge + 1200, the near edge of the next bin, and rel 32768 gives edge
    // + 600. 64 bits are needed because 2 * 65535 * 21600 does not fit in an int.
    int64_t twice = 2 * (int64_t)rel * binMinutes + 65535;
    return edge + (int)(twice / (2 * 65535));
}

// Reads the file in one go with its consistency checks; the netCDF handle is closed on every
// path out.
int gshhgRead(const std::string &path, GshhgKind kind, GshhgFile *out, std::string *err) {
    int nc;
    int rc = nc_open(path.c_str(), NC_NOWRITE, &nc);
    if (rc != NC_NOERR) {
        *err = path + ": " + nc_strerror(rc);
        return -1;
    }
    int binMinutes, nx, ny, nbins, nsegs, npts;
    std::vector<int> firstSeg, firstPt, info, polyId;
    std::vector<short> nsegInBin, lon, lat, nptsInSeg, segLevel;
    std::vector<signed char> antFlag;
    std::vector<double> area;
    // The chain stops at the first failure, so err keeps that reason and the variables after it
    // stay unset; the next check therefore tests ok first.
    bool ok = readScalar(nc, "Bin_size_in_minutes", &binMinutes, err) == 0 &&
              readScalar(nc, "N_bins_in_360_longitude_range", &nx, err) == 0 &&
              readScalar(nc, "N_bins_in_180_degree_latitude_range", &ny, err) == 0 &&
              readScalar(nc, "N_bins_in_file", &nbins, err) == 0 &&
              readScalar(nc, "N_segments_in_file", &nsegs, err) == 0 &&
              readScalar(nc, "N_points_in_file", &npts, err) == 0;
    // 21600 and 10800 are the arc minutes in 360 and 180 degrees, so bins must divide the globe
    // evenly: 1200-minute bins need nx 18, ny 9 and 162 bins in all. Later code divides by nx and
    // indexes by bin on the strength of this.
    if (ok && (binMinutes <= 0 || 21600 % binMinutes != 0 || nx != 21600 / binMinutes ||
               ny != 10800 / binMinutes || nbins != nx * ny || nsegs < 0 || npts < 0)) {
        *err = "bin sizes and counts do not fit together";
        ok = false;
    }
    ok = ok && readVar(nc, "Id_of_first_segment_in_a_bin", nbins, &firstSeg, err) == 0 &&
         readVar(nc, "N_segments_in_a_bin", nbins, &nsegInBin, err) == 0 &&
         readVar(nc, "Id_of_first_point_in_a_segment", nsegs, &firstPt, err) == 0 &&
         readVar(nc, "Relative_longitude_from_SW_corner_of_bin", npts, &lon, err) == 0 &&
         readVar(nc, "Relative_latitude_from_SW_corner_of_bin", npts, &lat, err) == 0;
    // Shoreline files pack the point count, level and bin sides of a segment into one integer,
    // while border and river files keep count and level in separate variables. The polygon count
    // is not known beforehand, so area is read at any length and the polygon ids are checked
    // against it below.
    if (ok && kind == GSHHG_SHORE) {
        ok = readVar(nc, "Embedded_npts_levels_exit_entry_for_a_segment", nsegs, &info, err) == 0 &&
             readVar(nc, "Id_of_GSHHS_ID", nsegs, &polyId, err) == 0;
        ok = ok && readVar(nc, "Embedded_ANT_flag", nsegs, &antFlag, err) == 0 &&
             readVar(nc, "The_km_squared_area_of_polygons", ANY_LENGTH, &area, err) == 0;
    } else if (ok) {
        ok = readVar(nc, "N_points_for_a_segment", nsegs, &nptsInSeg, err) == 0 &&
             readVar(nc, "Hierarchial_level_of_a_segment", nsegs, &segLevel, err) == 0;
    }
    nc_close(nc);
    if (!ok) {
        *err = path + ": " + *err;
        return -1;
    }

    // The checks in the loop below can still fail after pieces were added, so *out counts only
    // when 0 is returned.
    out->kind = kind;
    out->binMinutes = binMinutes;
    out->pieces.clear();
    out->area.clear();
    // Order and length are kept, because piece.polygon is an index into this list.
    for (double a : area)
        out->area.push_back(a < 0 ? -a : a);
    for (int b = 0; b < nbins; b++) {
        int row = b / nx, col = b % nx;
        // Rows count down from the north pole: with 1200-minute bins, row 0 has its south edge at
        // 5400 - 1200 = 4200, which is 70 degrees north. Column 17 starts at 20400 and becomes
        // -1200 below.
        int lonSW = col * binMinutes, latSW = 5400 - (row + 1) * binMinutes;
        // Longitudes come out 0..360; a bin east of 180 moves whole, so no piece is torn apart.
        if (lonSW >= 10800)
            lonSW -= 21600;
        // The count is held in a signed short; the cast turns values above 32767, which read as
        // negative, back into counts.
        int nseg = (unsigned short)nsegInBin[b];
        // The sum is taken in 64 bits so that a huge first index cannot overflow and slip past the
        // test. It guards the indexing of the per-segment arrays below.
        if (firstSeg[b] < 0 || (int64_t)firstSeg[b] + nseg > nsegs) {
            *err = path + ": segments of bin " + std::to_string(b) + " lie outside the file";
            return -1;
        }
        for (int s = firstSeg[b]; s < firstSeg[b] + nseg; s++) {
            GshhgPiece piece;
            piece.bin = b;
            int n;
            if (kind == GSHHG_SHORE) {
                // From the lowest bit up, info holds the exit side (3 bits), entry side (3), level
                // (3) and point count (the rest). For example, 2660 = 5 * 512 + 1 * 64 + 4 * 8 + 4
                // means 5 points, level 1, entry 4 and exit 4. The unsigned shift keeps a count
                // with the top bit set from coming out negative.
                n = (int)((unsigned)info[s] >> 9);
                piece.level = (info[s] >> 6) & 7;
                piece.polygon = polyId[s];
                piece.ant = antFlag[s] == 1;
                piece.exitSide = info[s] & 7;
                piece.entrySide = (info[s] >> 3) & 7;
                if (piece.polygon < 0 || piece.polygon >= (int)area.size()) {
                    *err = path + ": segment " + std::to_string(s) + " names no polygon";
                    return -1;
                }
            } else {
                n = (unsigned short)nptsInSeg[s];
                piece.level = segLevel[s];
                // Lines of these kinds belong to no polygon, and their sides keep the default 4.
                piece.polygon = -1;
                piece.ant = 0;
            }
            if (firstPt[s] < 0 || (int64_t)firstPt[s] + n > npts) {
                *err = path + ": points of segment " + std::to_string(s) + " lie outside the file";
                return -1;
            }
            piece.pts.reserve(n);
            // Offsets use the full 16 bits, so the far edge 65535 is read into a short as -1;
            // without the casts such points would land on the wrong side of the bin's corner.
            for (int p = firstPt[s]; p < firstPt[s] + n; p++)
                piece.pts.push_back({gshhgMinutes(latSW, (unsigned short)lat[p], binMinutes),
                                     gshhgMinutes(lonSW, (unsigned short)lon[p], binMinutes)});
            out->pieces.push_back(std::move(piece));
        }
    }
    return 0;
}

// Number of values in a variable, the product of its dimensions. A failed query gives 0, which
// readVar reports like a missing variable.
static size_t varLength(int nc, int var) {
    int ndims;
    int dims[NC_MAX_VAR_DIMS];
    // The dimension count is checked before nc_inq_vardimid fills dims, so the array cannot be
    // overrun.
    if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims > NC_MAX_VAR_DIMS ||
        nc_inq_vardimid(nc, var, dims) != NC_NOERR)
        return 0;
    // Starting at 1 gives a variable without dimensions the length 1, which is what readScalar
    // asks for.
    size_t len = 1;
    for (int i = 0; i < ndims; i++) {
        size_t d;
        if (nc_inq_dimlen(nc, dims[i], &d) != NC_NOERR)
            return 0;
        len *= d;
    }
    return len;
}

// A variable is read only when it holds exactly the expected number of values, so a damaged
// file can never make the decoder index past an array.
template <typename T>
static int readVar(int nc, const char *name, size_t want, std::vector<T> *out, std::string *err) {
    int var;
    size_t len = 0;
    if (nc_inq_varid(nc, name, &var) == NC_NOERR)
        len = varLength(nc, var);
    // A length of 0 also stands for a failed lookup, so var is used below only when it was set. A
    // variable with no values is refused too, even when want is 0.
    if (len == 0 || (want != ANY_LENGTH && len != want)) {
        *err = std::string("variable ") + name + " is missing or of the wrong length";
        return -1;
    }
    out->resize(len);
    int rc;
    // Only the branch matching T is compiled; the others would pass a pointer of the wrong type. A
    // new element type needs its own branch, since the last one takes double.
    if constexpr (std::is_same_v<T, int>)
        rc = nc_get_var_int(nc, var, out->data());
    else if constexpr (std::is_same_v<T, short>)
        rc = nc_get_var_short(nc, var, out->data());
    else if constexpr (std::is_same_v<T, signed char>)
        rc = nc_get_var_schar(nc, var, out->data());
    else
        rc = nc_get_var_double(nc, var, out->data());
    if (rc != NC_NOERR) {
        *err = std::string("cannot read ") + name + ": " + nc_strerror(rc);
        return -1;
    }
    return 0;
}

// Going through readVar applies the length check, so a variable holding several values is refused
// instead of silently giving its first.
static int readScalar(int nc, const char *name, int *out, std::string *err) {
    std::vector<int> v;
    if (readVar(nc, name, 1, &v, err) != 0)
        return -1;
    *out = v[0];
    return 0;
}
