// Quadtree nodes and the process-wide node pool: blocks of 2000 nodes carved from the top down,
// with a free list of released nodes reused last-in-first-out.
#pragma once

#include "sqtQTypes.h"

// Forgets the pool's blocks and free list and zeroes its count. Nodes handed out before stay
// valid but are no longer known to the pool. Call once before any tree is built.
void sqtQ_init(void);

// Sets nonterm, level, complabel and color of q to 0; tlabel, sons and trixel_planar stay.
void sqtQ_clear(SqtQnode *q);

// A new sphere of 20 cleared roots with null sons, from the heap; null when the heap has no room.
// The caller releases it with sqtQ_freesphere.
SqtSqt sqtQNewsphere(void);

// Gives the terminal node qa four terminal children from the pool (digits '1' to '4', level + 1,
// qa's colour) and makes it nonterminal; returns qa. A nonterminal qa is left as it is. When the
// heap cannot supply a new block the process ends through sqtErrExit.
SqtQnode *sqtQ_split(SqtQnode *qa);

// Puts the single node q on the pool's free list; its children are not touched. REQUIRES: q is
// not a root.
void sqtQ_free(SqtQnode *q);

// Prints the pool check to standard output: "Q Nodes ok ..." when the nodes carved plus those
// left in the current block make whole blocks, "Q Nodes not ok: ..." otherwise.
void sqtQ_ck(void);
