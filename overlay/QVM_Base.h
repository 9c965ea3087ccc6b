// Loading the base picture an overlay program draws on.
#pragma once

#include <gd.h>

// Reads the base picture: the gd-format file gdPath when it opens (gdPath may be null: no gd
// attempt), otherwise the GIF file gifPath, both opened through QVM_OpenPicture. The answer is
// the picture inside margins of marginX columns and marginY rows on each side. Dies with the
// failure page when a path is longer than QVM_PATH_MAX characters ("picture path too long:
// <gifPath>"), when neither file opens ("can't open <gifPath>"), when the size its header claims
// would make a side of the answer exceed QV_PICTURE_MAX_SIDE or the base picture or the answer
// count more pixels than QV_MaxPixels, a truecolor pixel four (checked before anything is
// decoded), and when the opened file does
// not decode ("can't read picture <path>"). The caller destroys the picture.
gdImagePtr QVM_LoadBase(const char *gdPath, const char *gifPath, int marginX, int marginY);
