// zelglobe's request: its settings, the debug log, and the whole request from start-up to the
// answer. The settings are process-global, read once by QVM_GetTags and then by the projection.
#pragma once

#include <gd.h>

#include <stdio.h>

extern const char *QVM_MapFile; // value of map (owned by the CGI library)
extern int QVM_WantGrid;        // set by grid; nothing on the globe reads it
extern int QVM_ortho;           // orthographic projection selected
extern int QVM_stereo;          // polar stereographic projection selected
extern double QVM_radius;       // globe radius in pixels
extern double QVM_centerlat;    // projection centre in degrees
extern double QVM_centerlon;
extern int QVM_width; // size that places the projection centre at (width/2, height/2)
extern int QVM_height;

extern char SyslogPath[256]; // directory of the debug log, from sess_dir
extern char SyslogFile[256]; // full path of the debug log
extern FILE *sys;            // the open debug log, or null

// The whole request; 0 after the answer is written, -1 with a recorded error when drawing the
// marks or writing the answer fails. Dies with the failure page on every other failure.
int QVM_Main(void);

// Reads the request and its settings; 0, or -1 with "Bad point coordinates: <value>" when a
// number setting cannot be read (the later settings stay unread). Dies when the request cannot be
// read, when map is missing, and when sess_dir would give a log path over 255 characters.
int QVM_GetTags(void);

// Draws every spoint, srect and gmark of the request in order; 0, or -1 with a recorded error.
int QVM_Draw(gdImagePtr im);

// Opens the debug log when SyslogPath names a directory inside TmpDir and writes the settings.
void QVM_OpenLog(void);

// Writes one formatted line to the debug log when it is open.
void QVM_Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
