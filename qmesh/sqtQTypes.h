// Quadtrees of trixels: the node record and the sphere (an array of 20 roots, root i standing for
// base face i + 1). Including this header also gives the node pool (sqtQNodes.h) and the glue
// between nodes and trixel names (sqtQGlue.h).
#pragma once

#include <stdint.h>

typedef int16_t SqtQcolor;
typedef int16_t SqtQlabel;

// The body of a node. color 0 is background and 42 foreground, meaningful on terminal nodes;
// complabel 0 means no component; tlabel is the digit ('1' to '4') naming the node within its
// parent (unset on roots); nonterm is 1 when the node has its four children.
typedef struct qinfo {
    int16_t level;
    SqtQcolor color;
    SqtQlabel complabel;
    uint16_t tlabel;
    uint8_t nonterm;
    float trixel_planar[4];
} SqtQinfo;

// sons[0] is the parent (null for a root; the next free node while on the pool's free list);
// sons[1] to sons[4] are the children for digits '1' to '4', all null in a terminal node.
typedef struct _SqtQnode {
    SqtQinfo body;
    struct _SqtQnode *sons[5];
} SqtQnode;

// A sphere, handed around as the address of its first root.
typedef SqtQnode *SqtSqt;

// The node actions of tree traversals.
typedef void (*Pvf)(SqtSqt sphere, SqtQnode *node);

#include "sqtQGlue.h"
#include "sqtQNodes.h"
