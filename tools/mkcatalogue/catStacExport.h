// Writing a catalogue back out as STAC Items, one a line, streamed: a catalogue of any size is
// read a batch of granules at a time.
#pragma once

#include "catStacItem.h"
#include "catStore.h"

#include <stdio.h>

// Writes every granule of store to out as newline-delimited STAC Items (catStacItemWrite, with
// links and thumbnails under places), in the search's order: start, then id. 0, or -1 with the
// reason recorded (QV_Err) when the store cannot be read or out cannot be written; out then holds
// a part of the Items.
int catExportStac(CatStore *store, const CatStacPlaces &places, FILE *out);

// The same written to the file path ("-": standard output), which appears whole or not at all: the
// Items go to a new file beside it that takes its name when they are all written. 0, or -1 with the
// reason recorded; nothing is left behind.
int catExportStacFile(CatStore *store, const CatStacPlaces &places, const char *path);
