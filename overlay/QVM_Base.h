// Loading the base picture an overlay program draws on.
#pragma once

#include <gd.h>

// Reads the base picture: the gd-format file gdPath when it opens (gdPath may be null: no gd
// attempt), otherwise the GIF file gifPath. Only files that resolve inside DocsDir or TmpDir are
// opened. Dies with the failure page when a path is longer than QVM_PATH_MAX characters
// ("picture path too long: <gifPath>"), when neither file opens ("can't open <gifPath>") and when
// the opened file does not decode ("can't read picture <path>"). The caller destroys the picture.
gdImagePtr QVM_LoadBase(const char *gdPath, const char *gifPath);
