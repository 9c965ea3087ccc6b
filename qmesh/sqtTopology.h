// Neighbours of a trixel from its name alone: the three edge neighbours, one neighbour with the
// direction that leads back, the trixels around an outer corner (synonyms), and every trixel of
// the same level that shares a corner. Only inum, len and string of the records are read and
// written.
#pragma once

#include "sqtTypes.h"

// Fills nbrs[0..2] with the edge neighbours of tra in directions 0, 1, 2. Returns a code: bit i
// set when the neighbour in direction i lies in another base face, bits 3 and 4 the number of
// neighbours in tra's own face (a base face gives 7, a trixel with all three inside its face 24).
int sq_neighbors(const Sqt_Trixel *tra, Sqt_Trixel *nbrs);

// Fills trb with the neighbour of tra in direction dir and returns the direction in which trb
// sees tra; returns -1 without touching trb when dir is not 0, 1 or 2.
int sq_getneighbor(const Sqt_Trixel *tra, Sqt_Trixel *trb, int dir);

// Fills syns[0..5] with the trixels of tra's level around tra's outer corner (the corner it shares
// with its parent), going round in two chains: around six trixels syns[5] repeats syns[4], around
// a corner of the icosahedron (five) syns[4] repeats syns[3] and syns[5] syns[2]. Returns the
// smallest trixel number (sq_tr2n) of tra and its synonyms, the same for every trixel around the
// corner (it fits an int up to depth 13). REQUIRES: tra's last digit is '1', '2' or '3'.
int sq_synonyms(const Sqt_Trixel *tra, Sqt_Trixel *syns);

// Stores in bunch[0..n-1] the n distinct trixels of tra's level that share at least one corner
// with tra (tra not counted), in order of discovery, and returns n: 9 for a base face, 11 for a
// trixel touching a corner of the icosahedron, 12 otherwise. bunch must hold 18 records. Returns 0
// for a name of 31 digits (or a len outside 0..30), which leaves no room for the digit the search
// appends.
int sq_12neighbors(const Sqt_Trixel *tra, Sqt_Trixel *bunch);
