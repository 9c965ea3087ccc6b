// Scalar types and records of the sphere mesh library: points, planes, the sides of the base
// faces, the trixel record with its name (base face plus path of digits) and the token kinds of
// the parenthesised text reader.
#pragma once

#include <stdint.h>

typedef int16_t mi_smallint;
typedef uint32_t mi_unsigned_integer;

typedef enum { T_NOP = 0, T_YE = 1 } boolean;

// A point or vector in the sphere's Cartesian frame (unit sphere centred at the origin).
typedef struct {
    double x, y, z;
} Sqt_Point;

// The plane A*x + B*y + C*z = D; (A, B, C) is its normal, not normalised.
typedef struct {
    double A, B, C, D;
} Sqt_Plane;

typedef struct {
    Sqt_Point pts[3];
} Sqt_Triangle;

// One side of a base face: the side plane that carries it, and T_YE when the face lies on the
// positive side of that plane, T_NOP when on the negative side.
typedef struct {
    Sqt_Plane *Iplane;
    boolean dir;
} Sqt_TriSide;

// A trixel: base face inum (1 to 20), len path digits '1' to '4' in string (NUL after them),
// and the corners and centroid that sq_xyz computes. Before sq_tra, center holds the point to
// locate.
typedef struct _trixel {
    mi_smallint inum;
    mi_smallint len;
    char string[32];
    double corners[3][3];
    double center[3];
} Sqt_Trixel;
typedef Sqt_Trixel sqt_trixel_t;

typedef struct _sqt_full_t {
    mi_smallint len;
    mi_smallint inum;
    char path[32];
} Sqt_full_t;

// A name packed into one word: from the most significant bit down unused, inum, path (two bits
// per level, at most 11 levels) and len. g++ fills bit fields from the least significant bit, so
// they are listed here in the opposite order.
typedef struct _sqt_lta_t {
    mi_unsigned_integer len : 4;
    mi_unsigned_integer path : 22;
    mi_unsigned_integer inum : 5;
    mi_unsigned_integer unused : 1;
} Sqt_lta_t;

typedef struct _sqt_comptrixel_t {
    Sqt_full_t full;
    double corners[3][3];
    double center[3];
} Sqt_comptrixel_t;

typedef struct _longlong_t {
    mi_unsigned_integer sqt_hi;
    mi_unsigned_integer sqt_lo;
} Sqt_longlong_t;

typedef enum { lparen = 0, rparen = 1, word = 2, eol = 3, illegal = 4 } Sqt_Token;

// The text reader's per-trixel callback: the trixel just read and a text with its length (the
// reader always passes the empty text and 0).
typedef void (*PTF)(Sqt_Trixel *tra, char *text, int len);
