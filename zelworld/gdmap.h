// The map module's public interface: the records it draws with (view.h), the projections, segment
// drawing and its pen table, the world map composition, areas and points, and the error helpers. Callers outside the
// module (the program, the trixel renderer, tools) include this one header.
#pragma once

#include "view.h"

#include "areas.h"
#include "gdmap2.h"
#include "maperr.h"
#include "projection.h"
#include "segments.h"
