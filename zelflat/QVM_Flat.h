// zelflat's request: its directives and the whole request from start-up to the answer. The
// settings are process-global, read once by QVM_GetTags.
#pragma once

#include <gd.h>

#include <string>

extern const char *QVM_MapFile;     // value of map (owned by the CGI library)
extern const char *QVM_MapFullPath; // value of mapfull: a full path without its leading "/"
extern int QVM_WantGrid;            // draw the dotted latitude/longitude grid
extern int QVM_WantGreatCircles;    // draw the dotted equator and prime meridian

// The whole request; 0 after the answer is written, -1 with a recorded error when drawing or
// writing the answer fails. Dies with the failure page on every other failure.
int QVM_Main(void);

// Reads the request, map, mapfull and grid; 0. Dies when the request cannot be read and when
// both map and mapfull are missing.
int QVM_GetTags(void);

// The path of the base picture: "/" and mapfull when mapfull is given, else DocsDir/pics/map.
// Dies with "can't open <path>" when the request may not name it: a map that is not a plain file
// name, a mapfull with a ".." component or outside DocsDir and TmpDir.
std::string QVM_BasePath(void);

// Draws every spoint, srect and gmark of the request in order; 0, or -1 with a recorded error.
int QVM_Draw(gdImagePtr im);
