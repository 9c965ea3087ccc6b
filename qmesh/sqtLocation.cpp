// Trixel naming and point location. Location picks the base face from the octant and three side
// planes, projects onto the face and descends with integer barycentric steps, so it needs no
// search and no trigonometry; it reads the mesh tables through location tables of its own, built
// from them on first use. The text reader keeps the last trixel it read in private_trixel and
// hands each one to UserFunction.
#include "sqtLocation.h"

#include "sqtError.h"
#include "sqtFuncs.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The SSE4.1 descent needs the x86 intrinsics; SQT_LOCATION_PORTABLE leaves it out, so that the
// portable descent can be built and tested on x86 as well.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(SQT_LOCATION_PORTABLE)
#define SQT_SSE41_DESCENT 1
#include <immintrin.h>
#endif

// The trixel the reader is filling; holds the last group read until the next sq_trparse.
static Sqt_Trixel private_trixel;
// The reader's callback; set by clients or tr_action.
PTF UserFunction = nullptr;

// Two doubles or two 32-bit integers that the compiler keeps in one vector register where the
// processor has them; each lane is computed exactly as its scalar would be.
typedef double sqtV2d __attribute__((vector_size(16)));
typedef int64_t sqtV2l __attribute__((vector_size(16)));
typedef int32_t sqtV2i __attribute__((vector_size(8)));

// A side plane's normal; side planes pass through the centre, so their D is 0.
typedef struct {
    double A, B, C;
} LocateNormal;

// A base face as location reads it: its plane, then the normals of its sides 0, 1 in the lanes
// of sideA[0], sideB[0], sideC[0] and of side 2 in lane 0 of sideA[1], ... (lane 1 is 0). 128
// bytes, so that a face is found by a shift.
typedef struct {
    double A, B, C, D;
    sqtV2d sideA[2], sideB[2], sideC[2];
} LocateFace;

// The location tables: built by buildLocation from the mesh tables on the first sq_tra after
// sqt_icosinit, then only read.
// The sides of the central face of octant +++ (face 1), normals turned towards the face.
static LocateNormal locateSides[3];
// By octant * 8 + the set of locateSides the point is beyond: the face that holds the point.
static LocateFace locateFace[64];
// By the same index: that face's inum.
static mi_smallint locateInum[64];
// sqtFactor / 2^19, exact.
static double locateFactor;
// Set once the tables hold an initialised mesh; before that they are rebuilt on every call.
static bool locateReady;
#if defined(SQT_SSE41_DESCENT)
// Set with the tables when the processor has SSE4.1.
static bool locateSse41;
#endif

static const char *token(const char *in, const char **out, int *len, Sqt_Token *type);
static void processField(int field, const char *tokenStr);
static void buildLocation(void);
static void descend(int32_t b0, int32_t b1, int32_t b2, char *s, int depth);

// Octant order: x, y, z each + (> 0) or - (<= 0), x most significant, + first. Each octant's
// central face, and the faces across its sides 0, 1, 2 followed by the central face again.
static const int octantFace[8] = {1, 6, 4, 14, 9, 16, 11, 18};
static const int octantChoice[8][4] = {{2, 7, 0, 1},    {15, 5, 7, 6},   {0, 13, 3, 4},
                                       {19, 13, 5, 14}, {10, 8, 2, 9},   {15, 8, 17, 16},
                                       {12, 10, 3, 11}, {17, 12, 19, 18}};

int sq_equal(const Sqt_Trixel *tra, const Sqt_Trixel *trb) {
    if (tra->inum != trb->inum || tra->len != trb->len)
        return 0;
    return memcmp(tra->string, trb->string, sqtNameLen(tra)) == 0;
}

void sq_copy(Sqt_Trixel *trd, const Sqt_Trixel *trs, int parts) {
    (void)parts;
    int n = sqtNameLen(trs);
    trd->inum = trs->inum;
    trd->len = trs->len;
    memmove(trd->string, trs->string, n);
    trd->string[n] = '\0';
}

long sq_tr2n(const Sqt_Trixel *tra) {
    // Unsigned so that names too deep for a long wrap instead of overflowing.
    unsigned long b = 0;
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i)
        b = 4 * b + (unsigned long)(sqtChildIndex(tra->string[i]) + 1);
    return (long)(20 * b + (unsigned long)(tra->inum - 1));
}

void sq_n2tr(Sqt_Trixel *tra, long n) {
    unsigned long un = (unsigned long)n;
    unsigned long b = un / 20;
    char rev[32];
    int len = 0;
    // A 64-bit number has at most 30 digits in bijective base 4 after the division by 20.
    while (b > 0 && len < 31) {
        unsigned long r = b % 4;
        if (r == 0) {
            rev[len++] = '4';
            b = b / 4 - 1;
        } else {
            rev[len++] = (char)('0' + r);
            b = b / 4;
        }
    }
    tra->inum = (mi_smallint)(un % 20 + 1);
    tra->len = (mi_smallint)len;
    for (int i = 0; i < len; ++i)
        tra->string[i] = rev[len - 1 - i];
    tra->string[len] = '\0';
}

long sq_tr2off(const Sqt_Trixel *tra) {
    unsigned long off = 0;
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i)
        off = 4 * off + (unsigned long)sqtChildIndex(tra->string[i]);
    return (long)(((unsigned long)(tra->inum - 1) << (2 * n)) + off);
}

void sq_off2tr(long off, int level, Sqt_Trixel *tra) {
    int k = level < 0 ? 0 : (level > 31 ? 31 : level);
    unsigned long uoff = (unsigned long)off;
    // 4^31 still fits in 64 bits.
    unsigned long rest = uoff & ((1ul << (2 * k)) - 1);
    tra->inum = (mi_smallint)((uoff >> (2 * k)) + 1);
    tra->len = (mi_smallint)k;
    tra->string[k] = '\0';
    for (int i = k - 1; i >= 0; --i) {
        tra->string[i] = (char)('1' + rest % 4);
        rest /= 4;
    }
}

// Finding the face. The octants' central faces are reflections of one another in the coordinate
// planes, and sqt_icosinit computes their side planes as exact reflections (the vertex
// coordinates only change sign, and a cross product carries a sign change through exactly), each
// side of octant o being a side of face 1 with the signs of o applied. Its value at P therefore
// equals that side of face 1 at (|x|, |y|, |z|), bit for bit up to the sign of a zero, which no
// strict test sees. So the three values do not wait for the octant; the octant and the set of
// sides the point is beyond, in face 1's order, index a table that applies the octant's own
// order of sides ("the first side it is beyond wins"). The normals are turned towards the face,
// so beyond is negative for every side; multiplying by -1 is exact.
static void buildLocation(void) {
    const Sqt_TriSide *base = sqtIcosside[octantFace[0]];
    for (int k = 0; k < 3; ++k) {
        double sign = base[k].dir == T_YE ? 1 : -1;
        const Sqt_Plane *pl = base[k].Iplane;
        locateSides[k] = {pl->A * sign, pl->B * sign, pl->C * sign};
    }
    for (int oct = 0; oct < 8; ++oct) {
        double sx = oct & 4 ? -1 : 1, sy = oct & 2 ? -1 : 1, sz = oct & 1 ? -1 : 1;
        const Sqt_TriSide *own = sqtIcosside[octantFace[oct]];
        int order[3]; // side k of this octant's face is locateSides[order[k]], reflected
        for (int k = 0; k < 3; ++k) {
            double sign = own[k].dir == T_YE ? 1 : -1;
            const Sqt_Plane *pl = own[k].Iplane;
            order[k] = -1;
            for (int j = 0; j < 3 && order[k] < 0; ++j) {
                const LocateNormal *n = &locateSides[j];
                if (pl->A * sign == sx * n->A && pl->B * sign == sy * n->B &&
                    pl->C * sign == sz * n->C)
                    order[k] = j;
            }
            if (order[k] < 0 || pl->D != 0)
                sqtPanic("side %d of face %d is no reflection of a side of face %d", k,
                         octantFace[oct], octantFace[0]);
        }
        for (int beyond = 0; beyond < 8; ++beyond) {
            int choice = 3;
            for (int k = 2; k >= 0; --k)
                if (beyond >> order[k] & 1)
                    choice = k;
            int f = octantChoice[oct][choice];
            LocateFace *face = &locateFace[oct * 8 + beyond];
            const Sqt_Plane *fp = &sqtIcosface[f];
            face->A = fp->A, face->B = fp->B, face->C = fp->C, face->D = fp->D;
            for (int k = 0; k < 3; ++k) {
                const Sqt_Plane *pl = sqtIcosside[f][k].Iplane;
                face->sideA[k / 2][k % 2] = pl->A;
                face->sideB[k / 2][k % 2] = pl->B;
                face->sideC[k / 2][k % 2] = pl->C;
            }
            face->sideA[1][1] = face->sideB[1][1] = face->sideC[1][1] = 0;
            locateInum[oct * 8 + beyond] = (mi_smallint)(f + 1);
        }
    }
    locateFactor = sqtFactor / (double)sqtPow2[19];
    locateReady = sqtFactor != 0;
#if defined(SQT_SSE41_DESCENT)
    locateSse41 = __builtin_cpu_supports("sse4.1");
#endif
}

static inline double normalDot(const LocateNormal *n, const Sqt_Point *p) {
    return n->A * p->x + n->B * p->y + n->C * p->z;
}

// d_k = (1 - |side value| / sqtFactor) * 2^19, truncated, for two sides at once. Computed as
// 2^19 - |side value| / (sqtFactor / 2^19), which is the same double: scaling by a power of two
// commutes with rounding, and where the quotient would underflow both forms give exactly 2^19.
// The value never exceeds 2^19; what is not above 0, including the values that are no number
// (only a zero or non-finite point gives them), reads as 0, which keeps the conversion defined.
static inline sqtV2i toFixed2(sqtV2d side) {
    sqtV2d mag = (sqtV2d)((sqtV2l)side & ~(sqtV2l){INT64_MIN, INT64_MIN});
    sqtV2d v = (double)sqtPow2[19] - mag / locateFactor;
    v = (sqtV2d)((sqtV2l)v & (sqtV2l)(v > 0));
    return __builtin_convertvector(v, sqtV2i);
}

// The descent works on b_k = 2 * half - d_k, which turns the rules into fewer operations: the
// test d_k < half becomes b_k > half; corner child k keeps b_k - half at its own corner and
// passes the other two b on unchanged, only exchanged; the centre child takes half - b_k
// everywhere. This is exact integer arithmetic, equal to the rules for every value, ties and
// negative values included (b starts in 0 to 2^19 and |b| grows by at most half a level, 2 at
// level 19, so it stays below 2^21). Levels 1 to 18 halve half exactly; level 19 (half 1, then 0)
// gives b - 2 at the corner, b - 1 to the exchanged values and -b at the centre; from level 20 on
// half is 0: b, b and -b. A step takes these as constants: the test b > Half, Corner and Other
// subtracted at the corner and from the exchanged values, Centre - b at the centre.
//
// From level 20 on a step only compares with 0, exchanges and negates, so the digits follow the
// signs alone: a corner digit keeps its b positive, so it is followed by a corner digit no
// greater; '1', '3' and any repeated digit repeat for ever ('2' keeps its b but exchanges b0 and
// b2, so it repeats or turns into '1'); '4' is followed by a corner digit, or by '4' for ever
// when all b are 0. The digit of level 22 therefore holds to the end.
static inline void repeatTailDigit(char *s, int depth) {
    for (int lev = 22; lev < depth; ++lev)
        s[lev] = s[21];
    s[depth] = '\0';
}

// yes where mask is all ones, no where it is 0.
static inline int32_t pick(int32_t mask, int32_t yes, int32_t no) {
    return no ^ ((no ^ yes) & mask);
}

// One step in plain C++: the first test that holds names the corner child, none the centre. The
// four outcomes are equally likely, so branches would be mispredicted at most levels; the step
// starts from the centre child and lets tests 2, 1 and 0 override it in turn through masks.
template <int32_t Half, int32_t Corner, int32_t Other, int32_t Centre>
static inline void stepPlain(int32_t &b0, int32_t &b1, int32_t &b2, char *digit) {
    int32_t a = b0, b = b1, c = b2;
    int32_t m0 = -(int32_t)(a > Half), m1 = -(int32_t)(b > Half), m2 = -(int32_t)(c > Half);
    int32_t n0 = Centre - a, n1 = Centre - b, n2 = Centre - c, dg = '4';
    n0 = pick(m2, b - Other, n0), n1 = pick(m2, a - Other, n1), n2 = pick(m2, c - Corner, n2);
    dg = pick(m2, '3', dg);
    n0 = pick(m1, c - Other, n0), n1 = pick(m1, b - Corner, n1), n2 = pick(m1, a - Other, n2);
    dg = pick(m1, '2', dg);
    n0 = pick(m0, a - Corner, n0), n1 = pick(m0, c - Other, n1), n2 = pick(m0, b - Other, n2);
    dg = pick(m0, '1', dg);
    b0 = n0, b1 = n1, b2 = n2;
    *digit = (char)dg;
}

// Levels L to 18 while depth lasts, half = 2^(19 - L) a constant of each.
template <int L = 1>
static inline void halvingLevelsPlain(int32_t &b0, int32_t &b1, int32_t &b2, char *s, int depth) {
    if constexpr (L <= 18) {
        if (depth < L)
            return;
        constexpr int32_t half = 1 << (19 - L);
        stepPlain<half, half, 0, half>(b0, b1, b2, &s[L - 1]);
        halvingLevelsPlain<L + 1>(b0, b1, b2, s, depth);
    }
}

static void descendPlain(int32_t b0, int32_t b1, int32_t b2, char *s, int depth) {
    halvingLevelsPlain(b0, b1, b2, s, depth);
    if (depth >= 19)
        stepPlain<1, 2, 1, 0>(b0, b1, b2, &s[18]);
    for (int lev = 20; lev <= depth && lev <= 22; ++lev)
        stepPlain<0, 0, 0, 0>(b0, b1, b2, &s[lev - 1]);
    repeatTailDigit(s, depth);
}

#if defined(SQT_SSE41_DESCENT)
#define SQT_SSE41 __attribute__((target("sse4.1")))

// By a set of passed tests (bit k: test k holds), the digit of the first one, '4' for none.
static const char firstPassed[8] = {'4', '1', '2', '1', '3', '1', '2', '1'};

// One step on b0, b1, b2 in lanes 0 to 2 (lane 3 stays 0). The four outcomes are equally likely,
// so branches would be mispredicted at most levels, and a chain of conditional moves runs into
// the processor's few ports for them; here all candidates are built side by side and two rounds
// of blends pick one: the centre or corner 3, corner 1 or 2, then between the two pairs.
template <int32_t Half, int32_t Corner, int32_t Other, int32_t Centre>
SQT_SSE41 static inline __m128i stepSse41(__m128i b, char *digit) {
    __m128i passed = _mm_cmpgt_epi32(b, _mm_set1_epi32(Half));
    *digit = firstPassed[_mm_movemask_ps(_mm_castsi128_ps(passed)) & 7];
    __m128i corner1 = _mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)),
                                    _mm_setr_epi32(Corner, Other, Other, 0));
    __m128i corner2 = _mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 0, 1, 2)),
                                    _mm_setr_epi32(Other, Corner, Other, 0));
    __m128i corner3 = _mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 2, 0, 1)),
                                    _mm_setr_epi32(Other, Other, Corner, 0));
    __m128i centre = _mm_sub_epi32(_mm_setr_epi32(Centre, Centre, Centre, 0), b);
    __m128i test0 = _mm_shuffle_epi32(passed, 0x00), test1 = _mm_shuffle_epi32(passed, 0x55),
            test2 = _mm_shuffle_epi32(passed, 0xaa);
    __m128i late = _mm_blendv_epi8(centre, corner3, test2);
    __m128i early = _mm_blendv_epi8(corner2, corner1, test0);
    return _mm_blendv_epi8(late, early, _mm_or_si128(test0, test1));
}

template <int L = 1>
SQT_SSE41 static inline void halvingLevelsSse41(__m128i &b, char *s, int depth) {
    if constexpr (L <= 18) {
        if (depth < L)
            return;
        constexpr int32_t half = 1 << (19 - L);
        b = stepSse41<half, half, 0, half>(b, &s[L - 1]);
        halvingLevelsSse41<L + 1>(b, s, depth);
    }
}

SQT_SSE41 static void descendSse41(int32_t b0, int32_t b1, int32_t b2, char *s, int depth) {
    __m128i b = _mm_setr_epi32(b0, b1, b2, 0);
    halvingLevelsSse41(b, s, depth);
    if (depth >= 19)
        b = stepSse41<1, 2, 1, 0>(b, &s[18]);
    for (int lev = 20; lev <= depth && lev <= 22; ++lev)
        b = stepSse41<0, 0, 0, 0>(b, &s[lev - 1]);
    repeatTailDigit(s, depth);
}
#endif

static void descend(int32_t b0, int32_t b1, int32_t b2, char *s, int depth) {
#if defined(SQT_SSE41_DESCENT)
    if (locateSse41) {
        descendSse41(b0, b1, b2, s, depth);
        return;
    }
#endif
    descendPlain(b0, b1, b2, s, depth);
}

void sq_tra(Sqt_Trixel *tra, int depth) {
    if (!locateReady)
        buildLocation();
    if (depth < 0)
        depth = 0;
    if (depth > 31)
        depth = 31;
    tra->len = (mi_smallint)depth;

    Sqt_Point p = {tra->center[0], tra->center[1], tra->center[2]};
    int oct = (p.x > 0 ? 0 : 4) + (p.y > 0 ? 0 : 2) + (p.z > 0 ? 0 : 1);
    Sqt_Point mirrored = {fabs(p.x), fabs(p.y), fabs(p.z)};
    int beyond = (normalDot(&locateSides[0], &mirrored) < 0) |
                 (normalDot(&locateSides[1], &mirrored) < 0) << 1 |
                 (normalDot(&locateSides[2], &mirrored) < 0) << 2;
    tra->inum = locateInum[oct * 8 + beyond];
    const LocateFace *face = &locateFace[oct * 8 + beyond];

    double t = face->D / (face->A * p.x + face->B * p.y + face->C * p.z);
    double qx = t * p.x, qy = t * p.y, qz = t * p.z;
    // Sides 0 and 1 in one pair of lanes, side 2 in the other, so two divisions do the three.
    sqtV2i d01 = toFixed2(face->sideA[0] * qx + face->sideB[0] * qy + face->sideC[0] * qz);
    sqtV2i d2 = toFixed2(face->sideA[1] * qx + face->sideB[1] * qy + face->sideC[1] * qz);
    int32_t top = (int32_t)sqtPow2[19];
    descend(top - d01[0], top - d01[1], top - d2[0], tra->string, depth);
}

static inline void midpoint(double m[3], const double a[3], const double b[3]) {
    for (int i = 0; i < 3; ++i)
        m[i] = (a[i] + b[i]) / 2;
}

void sq_xyz(Sqt_Trixel *tra) {
    double c[3][3];
    int f = sqtFaceIndex(tra);
    for (int k = 0; k < 3; ++k) {
        c[k][0] = sqtIcosvert[f][k]->x;
        c[k][1] = sqtIcosvert[f][k]->y;
        c[k][2] = sqtIcosvert[f][k]->z;
    }
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i) {
        double m[3][3];
        midpoint(m[0], c[1], c[2]);
        midpoint(m[1], c[0], c[2]);
        midpoint(m[2], c[0], c[1]);
        // Corner child k keeps corner k - 1 and takes the two midpoints beside it.
        int child = sqtChildIndex(tra->string[i]);
        for (int k = 0; k < 3; ++k)
            if (k != child)
                memcpy(c[k], m[k], sizeof c[k]);
    }
    memcpy(tra->corners, c, sizeof c);
    for (int i = 0; i < 3; ++i)
        tra->center[i] = ((c[0][i] + c[1][i]) + c[2][i]) / 3;
}

void sq_norm(Sqt_Trixel *tra, double length) {
    (void)length;
    for (int k = 0; k < 3; ++k) {
        double *c = tra->corners[k];
        double m = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        c[0] /= m;
        c[1] /= m;
        c[2] /= m;
    }
}

void sq_surfacenormals(const Sqt_Trixel *tra, double *normal) {
    const double(*c)[3] = tra->corners;
    Sqt_Point a = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    Sqt_Point b = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    Sqt_Point n;
    sqtCROSS(&a, &b, &n);
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
}

void sq_tr2ascii(Sqt_Trixel *tra, char *buf) {
    if (buf == nullptr)
        return;
    if (tra == nullptr) {
        strcpy(buf, "NaT");
        return;
    }
    tra->string[sqtNameLen(tra)] = '\0';
    if (tra->inum >= 1 && tra->inum <= 20)
        snprintf(buf, SQ_TR2ASCII_SIZE, "(ta %2d %s %d)", tra->inum, tra->string, tra->len);
    else
        snprintf(buf, SQ_TR2ASCII_SIZE, "(Terr %2d.\"%s\" [%d])", tra->inum, tra->string, tra->len);
}

static inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

static const char *token(const char *in, const char **out, int *len, Sqt_Token *type) {
    *type = eol;
    *len = 0;
    if (in == nullptr || *in == '\0')
        return in;
    while (isSpace(*in))
        ++in;
    if (*in == '\0')
        return nullptr;
    if (*in == '(' || *in == ')') {
        *type = *in == '(' ? lparen : rparen;
        *len = 1;
        return in + 1;
    }
    *out = in;
    if (isWordChar(*in)) {
        const char *start = in;
        while (isWordChar(*in))
            ++in;
        *type = word;
        *len = (int)(in - start);
        return in;
    }
    *type = illegal;
    *len = 1;
    return in + 1;
}

// atoi's reading (white space, sign, digits) without its undefined overflow.
static int decimalValue(const char *s) {
    return (int)strtol(s, nullptr, 10);
}

static void processField(int field, const char *tokenStr) {
    switch (field) {
    case 0:
        private_trixel.inum = (mi_smallint)decimalValue(tokenStr);
        break;
    case 1: {
        size_t n = strlen(tokenStr);
        if (n > 31)
            n = 31;
        memcpy(private_trixel.string, tokenStr, n);
        private_trixel.string[n] = '\0';
        break;
    }
    case 2:
        private_trixel.len = (mi_smallint)decimalValue(tokenStr);
        break;
    default:
        break;
    }
}

void sq_trparse(const char *buffer) {
    private_trixel.len = 0;
    private_trixel.string[0] = '\0';
    bool inside = false;
    int field = 0;
    char wordBuf[256];
    static char emptyText[1] = "";

    const char *p = buffer;
    for (;;) {
        const char *start = nullptr;
        int len;
        Sqt_Token type;
        p = token(p, &start, &len, &type);
        if (type == eol)
            break;
        if (!inside) {
            if (type == lparen)
                inside = true;
            continue;
        }
        switch (type) {
        case rparen:
            inside = false;
            if (UserFunction != nullptr)
                UserFunction(&private_trixel, emptyText, 0);
            break;
        case word: {
            int n = len > 255 ? 255 : len;
            memcpy(wordBuf, start, n);
            wordBuf[n] = '\0';
            if (wordBuf[0] == 't')
                field = 0;
            else
                processField(field++, wordBuf);
            break;
        }
        default:
            break;
        }
    }
}

void sq_currentlex(Sqt_Trixel *tra) {
    sq_copy(tra, &private_trixel, 0);
    tra->len = (mi_smallint)strlen(tra->string);
}

void tr_action(PTF function) {
    UserFunction = function;
}
