// The mesh library's memory functions and boolean type under the name its clients know.
#pragma once

#include "TZ_Patch.h"
