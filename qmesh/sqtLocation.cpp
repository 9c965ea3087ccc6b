// Trixel naming and point location. Location picks the base face from the octant and three side
// planes, projects onto the face and descends with integer barycentric steps, so it needs no
// search and no trigonometry. The text reader keeps the last trixel it read in
// private_trixel and hands each one to UserFunction.
#include "sqtLocation.h"

#include "sqtFuncs.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The trixel the reader is filling; holds the last group read until the next sq_trparse.
static Sqt_Trixel private_trixel;
// The reader's callback; set by clients or tr_action.
PTF UserFunction = nullptr;

static const char *token(const char *in, const char **out, int *len, Sqt_Token *type);
static void processField(int field, const char *tokenStr);

// Octant order: x, y, z each + (> 0) or - (<= 0), x most significant, + first. Each octant's
// central face, and the faces across its sides 0, 1, 2 followed by the central face again.
static const int octantFace[8] = {1, 6, 4, 14, 9, 16, 11, 18};
static const int octantChoice[8][4] = {{2, 7, 0, 1},    {15, 5, 7, 6},   {0, 13, 3, 4},
                                       {19, 13, 5, 14}, {10, 8, 2, 9},   {15, 8, 17, 16},
                                       {12, 10, 3, 11}, {17, 12, 19, 18}};
// Indexed by a side's dir: T_NOP faces lie on the negative side of the plane.
static const double dirSign[2] = {-1, 1};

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

// d_k in units of 2^-19 of a face, truncated. A value a hair below 0 (a point a rounding error
// outside its face) truncates to 0 anyway; values that are no number, which only a zero or
// non-finite point gives, are held to the range as well, so the conversion stays defined.
static inline int32_t toFixed(double v) {
    v *= (double)sqtPow2[19];
    if (!(v > 0))
        return 0;
    if (v > (double)sqtPow2[19])
        return (int32_t)sqtPow2[19];
    return (int32_t)v;
}

#if defined(__x86_64__)
// The digits that a descent step can give, as memory operands of its conditional moves.
static const int32_t cornerDigits[3] = {'1', '2', '3'};
#endif

// One step of the descent: the child digit and the new d0, d1, d2 for the next level. The first
// of the tests d0 < half, d1 < half, d2 < half that holds names corner child 1, 2 or 3, none the
// centre child 4. The four outcomes are equally likely, so a branch would be mispredicted at most
// levels: the results are conditional moves instead, starting from the centre child and letting
// the third, second and first test override in turn.
static inline void descend(int32_t *d0, int32_t *d1, int32_t *d2, int32_t half, char *digit) {
    int32_t a = *d0, b = *d1, c = *d2, twice = 2 * half;
    int32_t n0 = twice - a, n1 = twice - b, n2 = twice - c, dg = '4';
    int32_t ea = a - half, eb = b - half, ec = c - half;
#if defined(__x86_64__)
    __asm__(
        "cmpl %[h], %[c]\n\t"
        "cmovl %[eb], %[n0]\n\tcmovl %[ea], %[n1]\n\tcmovl %[c], %[n2]\n\tcmovl %[k3], %[dg]\n\t"
        "cmpl %[h], %[b]\n\t"
        "cmovl %[ec], %[n0]\n\tcmovl %[b], %[n1]\n\tcmovl %[ea], %[n2]\n\tcmovl %[k2], %[dg]\n\t"
        "cmpl %[h], %[a]\n\t"
        "cmovl %[a], %[n0]\n\tcmovl %[ec], %[n1]\n\tcmovl %[eb], %[n2]\n\tcmovl %[k1], %[dg]"
        : [n0] "+&r"(n0), [n1] "+&r"(n1), [n2] "+&r"(n2), [dg] "+&r"(dg)
        : [h] "r"(half), [a] "r"(a), [b] "r"(b), [c] "r"(c), [ea] "r"(ea), [eb] "r"(eb),
          [ec] "r"(ec), [k1] "m"(cornerDigits[0]), [k2] "m"(cornerDigits[1]),
          [k3] "m"(cornerDigits[2])
        : "cc");
#else
    // Masks: all ones where the test holds.
    int32_t ma = -(int32_t)(a < half), mb = -(int32_t)(b < half), mc = -(int32_t)(c < half);
    n0 ^= (eb ^ n0) & mc, n1 ^= (ea ^ n1) & mc, n2 ^= (c ^ n2) & mc, dg ^= ('3' ^ dg) & mc;
    n0 ^= (ec ^ n0) & mb, n1 ^= (b ^ n1) & mb, n2 ^= (ea ^ n2) & mb, dg ^= ('2' ^ dg) & mb;
    n0 ^= (a ^ n0) & ma, n1 ^= (ec ^ n1) & ma, n2 ^= (eb ^ n2) & ma, dg ^= ('1' ^ dg) & ma;
#endif
    *d0 = n0, *d1 = n1, *d2 = n2;
    *digit = (char)dg;
}

void sq_tra(Sqt_Trixel *tra, int depth) {
    if (depth < 0)
        depth = 0;
    if (depth > 31)
        depth = 31;
    tra->len = (mi_smallint)depth;

    Sqt_Point p = {tra->center[0], tra->center[1], tra->center[2]};
    int oct = (p.x > 0 ? 0 : 4) + (p.y > 0 ? 0 : 2) + (p.z > 0 ? 0 : 1);
    int f = octantFace[oct];
    // All three sides are evaluated; the point is beyond side k when the plane value has the
    // sign opposite to the face's side (multiplying by +-1 is exact, and a zero is beyond
    // neither way). The first side it is beyond wins, chosen by table rather than by branches,
    // which random octants would mispredict.
    int beyond = 0;
    for (int k = 0; k < 3; ++k) {
        const Sqt_TriSide *side = &sqtIcosside[f][k];
        beyond |= (sqtEVAL(&p, side->Iplane) * dirSign[side->dir] < 0) << k;
    }
    // The lowest set bit is the first side; bit 3 stands for none, the central face.
    f = octantChoice[oct][__builtin_ctz(beyond | 8)];
    tra->inum = (mi_smallint)(f + 1);

    const Sqt_Plane *face = &sqtIcosface[f];
    double t = face->D / (face->A * p.x + face->B * p.y + face->C * p.z);
    Sqt_Point q = {t * p.x, t * p.y, t * p.z};
    int32_t d0 = toFixed(1 - fabs(sqtEVAL(&q, sqtIcosside[f][0].Iplane)) / sqtFactor);
    int32_t d1 = toFixed(1 - fabs(sqtEVAL(&q, sqtIcosside[f][1].Iplane)) / sqtFactor);
    int32_t d2 = toFixed(1 - fabs(sqtEVAL(&q, sqtIcosside[f][2].Iplane)) / sqtFactor);

    // d_k is 1 - (barycentric coordinate of corner k). The tests run in the order d0, d1, d2:
    // the first d_k below half names corner child k + 1, none the centre child '4'. The
    // exchanges keep d_k tied to corner k of the child, whose corner order the child table
    // fixes.
    int32_t half = (int32_t)sqtPow2[18];
    char *s = tra->string;
#pragma GCC unroll 4
    for (int lev = 0; lev < depth; ++lev) {
        descend(&d0, &d1, &d2, half, &s[lev]);
        half >>= 1;
    }
    s[depth] = '\0';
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
