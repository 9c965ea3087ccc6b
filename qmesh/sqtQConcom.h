// Connected components of equal colour among a sphere's terminal nodes. Foreground (42) nodes
// connect through shared corners, background (0) nodes only through shared edges, so a diagonal
// outline stays one component and the background cannot leak across it where two outline trixels
// meet at a corner. Also the release of a whole sphere.
#pragma once

#include "sqtQTypes.h"

// Labels above this are announced with a warning ("label generated = %d") as they are handed out.
enum { SQTQ_WARNLABEL = 8000 };

// Labels every terminal node of sphere: its complabel becomes the smallest provisional label of
// its component (so labels have gaps), or 0 when the node has no terminal neighbour of its
// colour. Starts a new numbering each time; a sphere is labelled once, after its outline is
// painted. More labels than a node's label field holds end the process through sqtErrExit.
void sqtComponents(SqtSqt sphere);

// The first pass alone: provisional labels and the equivalences between them.
void sqtQConcom(SqtSqt sphere);

// Returns every non-root node of sphere to the node pool and releases its root array; a null
// sphere is ignored. REQUIRES: sphere comes from sqtQNewsphere.
void sqtQ_freesphere(SqtSqt sphere);

// Prints the label table of the last labelling on standard output: "[ i ]: dat ind col", a rule,
// and one "[%3d]: %3d %3d %3d" line per label handed out.
void con_dump(void);
