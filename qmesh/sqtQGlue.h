// The glue between quadtree nodes and trixel names: a node's name, the node covering a name,
// insertion, the nodes of neighbouring trixels, and the quadtree's warning and fatal reporters.
#pragma once

#include "sqtQTypes.h"
#include "sqtTypes.h"

// Fills inum, len and string of tra with the name of node qa of sphere; corners and centre are
// not computed. A tree whose root has a parent, or that does not end in a root of sphere, ends
// the process through sqtErrExit.
void sq_Q2tr(SqtSqt sphere, SqtQnode *qa, Sqt_Trixel *tra);

// The node of sphere covering trixel tra: the node standing for tra, or the deepest terminal node
// above it. *dif receives how many levels tra lies below the node (0 when it stands for tra).
SqtQnode *sq_tr2Q(SqtSqt sphere, Sqt_Trixel *tra, int *dif);

// The node standing for exactly tra, splitting terminal nodes on the way down as needed.
SqtQnode *sq_insert(Sqt_Trixel *tra, SqtSqt sphere);

// Prints "<msg>: <text form of q's name> <n or blank>" to standard output, n marking a
// nonterminal node.
void sq_Qprint(SqtSqt sphere, SqtQnode *q, const char *msg);

// Takes a text and does nothing.
void sqtQ_prdump(const char *colorlabel);

// Stores in q12[0..n-1] the nodes covering the n trixels of q's level that share a corner with
// q's trixel and returns n (at most 12; several entries may be one coarser node). q12 must hold
// 12 pointers.
int sq_Q12nbrs(SqtSqt sphere, SqtQnode *q, SqtQnode **q12);

// Stores in q3[0..2] the nodes covering the edge neighbours of q's trixel in directions 0, 1, 2;
// returns 3.
int sq_Qnbrs(SqtSqt sphere, SqtQnode *q, SqtQnode **q3);

// Writes sqt Warning: "<msg>" and a newline to standard error.
void sqtErrWarn(const char *msg);

// Writes sqt Panic: "<msg>" and a newline to standard error and exits with status 1.
[[noreturn]] void sqtErrExit(const char *msg);
