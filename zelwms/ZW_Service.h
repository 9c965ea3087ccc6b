// zelwms's whole request: the setup, the parameters, the operation, and its answer (the
// capabilities, a map, feature information, or the report of what is wrong).
#pragma once

#include "ZW_Granules.h"
#include "ZW_Request.h"

// The granules' west, south, east, north in degrees for the capabilities: the box of every
// collection's extent in the catalogue's settings, all longitudes when it goes across 180
// degrees, the whole world for a catalogue of no granules. 0, or -1 with the reason recorded.
int ZW_GranulesBox(CatStore *store, double box[4]);

// Runs one request from the CGI environment, writing its answer to standard output. 0; a broken
// installation ends the process with the report and status 500 (ZW_DieHandler).
int ZW_Main(void);
