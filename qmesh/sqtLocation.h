// Trixel names and location: equality and copy of names, trixel numbers and offsets, locating a
// point in its trixel at a given depth, corners and centre from a name, and the parenthesised
// text form "(ta <inum> <path> <len>)" with its reader.
#pragma once

#include "sqtTypes.h"

// The reader's per-trixel callback; null at start (the reader then calls nothing).
extern PTF UserFunction;

// A buffer of this many characters holds every text that sq_tr2ascii writes.
enum { SQ_TR2ASCII_SIZE = 64 };

// The number of path digits to walk in tra: len bounded to 0..31, the most a name holds, so a
// record with a wild len never leads outside its string.
static inline int sqtNameLen(const Sqt_Trixel *tra) {
    return tra->len < 0 ? 0 : (tra->len > 31 ? 31 : tra->len);
}

// The base face index 0..19 of tra: inum - 1, a number outside 1..20 read as the nearest bound,
// so that no face table is indexed out of range.
static inline int sqtFaceIndex(const Sqt_Trixel *tra) {
    return tra->inum < 1 ? 0 : (tra->inum > 20 ? 19 : tra->inum - 1);
}

// The child index 0..3 of path character c: '1' to '3' give 0 to 2; '4' and every character that
// is not a path digit give 3, the centre child, so no table is indexed out of range.
static inline int sqtChildIndex(char c) {
    return (c >= '1' && c <= '3') ? c - '1' : 3;
}

// 1 when tra and trb have the same inum and len and the same first len path characters, else 0.
int sq_equal(const Sqt_Trixel *tra, const Sqt_Trixel *trb);

// Copies inum, len and the first len path characters of trs to trd and ends the path with a NUL;
// corners and centre are not copied; parts is not used.
void sq_copy(Sqt_Trixel *trd, const Sqt_Trixel *trs, int parts);

// The trixel's number: 20 * B + inum - 1, B the path in bijective base 4 (digits 1 to 4). Roots
// are 0 to 19, depth 1 is 20 to 99, and so on; distinct for every trixel up to depth 29, where a
// 64-bit long ends.
long sq_tr2n(const Sqt_Trixel *tra);

// Sets the name of tra from the number n; the inverse of sq_tr2n. REQUIRES: n >= 0.
void sq_n2tr(Sqt_Trixel *tra, long n);

// The trixel's offset among the trixels of its depth k: 4^k * (inum - 1) + the path in base 4
// with digits '1' to '4' as 0 to 3.
long sq_tr2off(const Sqt_Trixel *tra);

// Sets the name of tra from offset off at depth level (bounded to 0..31); the inverse of
// sq_tr2off. REQUIRES: off >= 0.
void sq_off2tr(long off, int level, Sqt_Trixel *tra);

// Locates the point in tra->center (any non-zero vector; only its direction counts) and sets
// inum, len = depth (bounded to 0..31) and the path. Positions resolve to 2^-19 of a base face,
// so the centre of a trixel deeper than 17 may not locate back to it. REQUIRES: sqt_icosinit.
void sq_tra(Sqt_Trixel *tra, int depth);

// Computes tra's corners (on the plane of its base face) and their centroid from its name.
void sq_xyz(Sqt_Trixel *tra);

// Scales each corner of tra to unit length; center stays; length is not used.
void sq_norm(Sqt_Trixel *tra, double length);

// normal[0..2] = (corner1 - corner0) x (corner2 - corner0), not normalised.
void sq_surfacenormals(const Sqt_Trixel *tra, double *normal);

// Writes the text form of tra into buf: "(ta %2d %s %d)" for inum 1 to 20, "(Terr %2d.\"%s\"
// [%d])" otherwise, "NaT" for a null tra, nothing for a null buf. Ends tra's path with a NUL at
// position len. buf must hold SQ_TR2ASCII_SIZE characters.
void sq_tr2ascii(Sqt_Trixel *tra, char *buf);

// Reads the parenthesised text form from buffer and calls UserFunction (when set) with each
// trixel read. Not re-entrant: a callback must not start another sq_trparse.
void sq_trparse(const char *buffer);

// Copies the trixel last read by sq_trparse into tra, len becoming the smaller of the len read
// and the length of the path read.
void sq_currentlex(Sqt_Trixel *tra);

// Stores function as UserFunction.
void tr_action(PTF function);
