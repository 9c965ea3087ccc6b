// Glue between quadtree nodes and trixel names. A node's name is read off the tlabels on its way
// up to the root, and its base face from the root's position in the sphere array, so roots never
// move. No state.
#include "sqtQGlue.h"

#include "sqtLocation.h"
#include "sqtTopology.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

void sqtErrWarn(const char *msg) {
    fprintf(stderr, "sqt Warning: \"%s\"\n", msg);
}

void sqtErrExit(const char *msg) {
    fprintf(stderr, "sqt Panic: \"%s\"\n", msg);
    exit(1);
}

void sq_Q2tr(SqtSqt sphere, SqtQnode *qa, Sqt_Trixel *tra) {
    int level = qa->body.level;
    // A trixel name holds 31 digits; a deeper or negative level is a corrupt tree.
    if (level < 0 || level > 31)
        sqtErrExit("sq_Q2tr: qa level outside 0..31");
    tra->len = (mi_smallint)level;
    tra->string[level] = '\0';
    SqtQnode *q = qa;
    for (int pos = level - 1; pos >= 0; --pos) {
        tra->string[pos] = (char)q->body.tlabel;
        q = q->sons[0];
        if (q == nullptr)
            sqtErrExit("sq_Q2tr: qa parent null below the root");
    }
    if (q->sons[0] != nullptr)
        sqtErrExit("sq_Q2tr: qa parent not null");
    // Compared as addresses, so a root outside this sphere is caught without pointer arithmetic
    // across arrays.
    uintptr_t first = (uintptr_t)sphere, at = (uintptr_t)q;
    if (at < first || at >= first + 20 * sizeof(SqtQnode) || (at - first) % sizeof(SqtQnode) != 0)
        sqtErrExit("sq_Q2tr: qa root not in the sphere");
    tra->inum = (mi_smallint)((at - first) / sizeof(SqtQnode) + 1);
}

SqtQnode *sq_tr2Q(SqtSqt sphere, Sqt_Trixel *tra, int *dif) {
    SqtQnode *q = &sphere[sqtFaceIndex(tra)];
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i) {
        if (!q->body.nonterm) {
            *dif = n - q->body.level;
            return q;
        }
        q = q->sons[sqtChildIndex(tra->string[i]) + 1];
    }
    *dif = 0;
    return q;
}

SqtQnode *sq_insert(Sqt_Trixel *tra, SqtSqt sphere) {
    SqtQnode *q = &sphere[sqtFaceIndex(tra)];
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i) {
        if (!q->body.nonterm)
            sqtQ_split(q);
        q = q->sons[sqtChildIndex(tra->string[i]) + 1];
    }
    return q;
}

void sq_Qprint(SqtSqt sphere, SqtQnode *q, const char *msg) {
    Sqt_Trixel tra;
    char text[SQ_TR2ASCII_SIZE];
    sq_Q2tr(sphere, q, &tra);
    sq_tr2ascii(&tra, text);
    printf("%s: %s %s\n", msg, text, q->body.nonterm ? "n" : " ");
}

void sqtQ_prdump(const char *colorlabel) {
    (void)colorlabel;
}

int sq_Q12nbrs(SqtSqt sphere, SqtQnode *q, SqtQnode **q12) {
    Sqt_Trixel tra, bunch[18];
    int dif;
    sq_Q2tr(sphere, q, &tra);
    int n = sq_12neighbors(&tra, bunch);
    for (int i = 0; i < n; ++i)
        q12[i] = sq_tr2Q(sphere, &bunch[i], &dif);
    return n;
}

int sq_Qnbrs(SqtSqt sphere, SqtQnode *q, SqtQnode **q3) {
    Sqt_Trixel tra, nbrs[3];
    int dif;
    sq_Q2tr(sphere, q, &tra);
    sq_neighbors(&tra, nbrs);
    for (int i = 0; i < 3; ++i)
        q3[i] = sq_tr2Q(sphere, &nbrs[i], &dif);
    return 3;
}
