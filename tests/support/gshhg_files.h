// Where the tests find GSHHG's binned netCDF files (Debian's gmt-gshhg packages), so that tests
// which build map data from the real shorelines can skip, saying why, where they are missing.
#pragma once

// The folder Debian's gmt-gshhg-low, -high and -full install into.
extern const char *const GSHHG_DIR;

// 1 when the shoreline, border and river files of resolution res ('c', 'l', 'i', 'h', 'f') are
// all readable in GSHHG_DIR, else 0.
bool haveGshhg(char res);
