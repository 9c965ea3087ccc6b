// Edge and corner neighbours from names. Each edge of a trixel has a direction label 0, 1 or 2
// that follows from its name through sqtDirectionTable; walking the name from the top decides
// for each direction whether its neighbour is a sibling's descendant or lies across the edge of
// the base face, where the name is carried over by sqtCorrespondence. No state.
#include "sqtTopology.h"

#include "sqtDecl.h"
#include "sqtLocation.h"

#include <string.h>

static int chaseback(int nc, const char *name, int begin, int cptr);
static int notctrdir(const Sqt_Trixel *tra);
static int xlate(const Sqt_Trixel *tra, char *s, int dir);
static int neghno(const Sqt_Trixel *tra, const Sqt_Trixel *trb);
static void shrink(Sqt_Trixel *tra);
static void extend(Sqt_Trixel *tra, int child);

static void shrink(Sqt_Trixel *tra) {
    if (tra->len > 0)
        tra->string[--tra->len] = '\0';
}

// REQUIRES: tra->len <= 30.
static void extend(Sqt_Trixel *tra, int child) {
    tra->string[tra->len++] = (char)('1' + child);
    tra->string[tra->len] = '\0';
}

// The direction label, in the trixel named by name[0..begin-1], of the edge that has direction nc
// in the trixel named by name[0..cptr]: corner digits from cptr back to begin map it through
// sqtDirectionTable, centre digits keep it.
static int chaseback(int nc, const char *name, int begin, int cptr) {
    for (int i = cptr; i >= begin; --i) {
        int child = sqtChildIndex(name[i]);
        if (child < 3)
            nc = sqtDirectionTable[child][nc];
    }
    return nc;
}

// The direction of the edge of a corner child that does not touch its outer corner; 3 (no
// direction) for a name that ends in '4' or is empty.
static int notctrdir(const Sqt_Trixel *tra) {
    int n = sqtNameLen(tra);
    if (n == 0)
        return 3;
    int begin = 0;
    for (int i = 0; i < n; ++i)
        if (sqtChildIndex(tra->string[i]) == 3)
            begin = i + 1;
    int last = sqtChildIndex(tra->string[n - 1]);
    if (last == 3)
        return 3;
    return chaseback(last, tra->string, begin, n - 1);
}

// The base face across direction dir of tra's face; s receives tra's path carried across.
static int xlate(const Sqt_Trixel *tra, char *s, int dir) {
    int face = sqtFaceIndex(tra) + 1;
    int other = sqtAdjacencyList[face][1 + dir];
    const char *corr = sqtCorrespondence[sqtAdjacencyTypes[face][other]];
    int n = sqtNameLen(tra);
    for (int i = 0; i < n; ++i)
        s[i] = corr[sqtChildIndex(tra->string[i])];
    s[n] = '\0';
    return other;
}

static int neghno(const Sqt_Trixel *tra, const Sqt_Trixel *trb) {
    Sqt_Trixel nbrs[3];
    sq_neighbors(tra, nbrs);
    for (int i = 0; i < 3; ++i)
        if (sq_equal(&nbrs[i], trb))
            return i;
    return -1;
}

int sq_neighbors(const Sqt_Trixel *tra, Sqt_Trixel *nbrs) {
    int n = sqtNameLen(tra);
    bool open[3] = {true, true, true};
    char name[3][32];
    int begin = 0;
    for (int lev = 0; lev < n; ++lev) {
        char c = tra->string[lev];
        int child = sqtChildIndex(c);
        if (child == 3) {
            // The centre child's neighbours are its three corner siblings.
            for (int i = 0; i < 3; ++i) {
                open[i] = false;
                memcpy(name[i], tra->string, lev);
                name[i][lev] = (char)('1' + i);
            }
            begin = lev + 1;
        } else {
            // Across its inner edge a corner child meets the centre sibling; a neighbour found
            // higher up is followed into its child of the same digit.
            int t = chaseback(child, tra->string, begin, lev);
            for (int i = 0; i < 3; ++i)
                if (i != t && !open[i])
                    name[i][lev] = c;
            open[t] = false;
            memcpy(name[t], tra->string, lev);
            name[t][lev] = '4';
        }
    }
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        nbrs[i].len = tra->len;
        if (open[i]) {
            nbrs[i].inum = (mi_smallint)xlate(tra, nbrs[i].string, i);
            code |= 1 << i;
        } else {
            nbrs[i].inum = tra->inum;
            memcpy(nbrs[i].string, name[i], n);
            nbrs[i].string[n] = '\0';
            code += 1 << 3;
        }
    }
    return code;
}

int sq_getneighbor(const Sqt_Trixel *tra, Sqt_Trixel *trb, int dir) {
    if (dir < 0 || dir > 2)
        return -1;
    int n = sqtNameLen(tra);
    bool open = true;
    char name[32];
    int begin = 0;
    for (int lev = 0; lev < n; ++lev) {
        char c = tra->string[lev];
        int child = sqtChildIndex(c);
        if (child == 3) {
            open = false;
            memcpy(name, tra->string, lev);
            name[lev] = (char)('1' + dir);
            begin = lev + 1;
        } else if (chaseback(child, tra->string, begin, lev) == dir) {
            open = false;
            memcpy(name, tra->string, lev);
            name[lev] = '4';
        } else if (!open) {
            name[lev] = c;
        }
    }
    trb->len = tra->len;
    if (open) {
        trb->inum = (mi_smallint)xlate(tra, trb->string, dir);
    } else {
        trb->inum = tra->inum;
        memcpy(trb->string, name, n);
        trb->string[n] = '\0';
    }
    return neghno(trb, tra);
}

// The next direction of a chain around a corner: the one that neither leads back nor misses the
// corner. Kept in 0..2 even for a name that breaks the precondition of sq_synonyms.
static int nextDirection(const Sqt_Trixel *current, int back) {
    int d = (2 * notctrdir(current) + 2 * back) % 3;
    return d < 0 ? d + 3 : d;
}

int sq_synonyms(const Sqt_Trixel *tra, Sqt_Trixel *syns) {
    int proh = notctrdir(tra);
    int r1 = sq_getneighbor(tra, &syns[0], (proh + 1) % 3);
    int r2 = sq_getneighbor(tra, &syns[1], (proh + 2) % 3);
    r1 = sq_getneighbor(&syns[0], &syns[2], nextDirection(&syns[0], r1));
    r2 = sq_getneighbor(&syns[1], &syns[3], nextDirection(&syns[1], r2));
    sq_getneighbor(&syns[2], &syns[4], nextDirection(&syns[2], r1));
    sq_getneighbor(&syns[3], &syns[5], nextDirection(&syns[3], r2));

    // The minimum over the whole set around the corner, so every trixel there gives the same.
    long least = sq_tr2n(tra);
    for (int k = 0; k < 6; ++k) {
        long n = sq_tr2n(&syns[k]);
        if (n < least)
            least = n;
    }
    return (int)least;
}

int sq_12neighbors(const Sqt_Trixel *tra, Sqt_Trixel *bunch) {
    if (tra->len < 0 || tra->len > 30)
        return 0;
    // The corners of tra are the outer corners of its three corner children.
    Sqt_Trixel child;
    sq_copy(&child, tra, 0);
    extend(&child, 0);
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        child.string[child.len - 1] = (char)('1' + k);
        Sqt_Trixel syns[6];
        sq_synonyms(&child, syns);
        for (int j = 0; j < 6; ++j) {
            shrink(&syns[j]);
            bool known = false;
            for (int i = 0; i < count && !known; ++i)
                known = sq_equal(&bunch[i], &syns[j]);
            if (!known)
                sq_copy(&bunch[count++], &syns[j], 0);
        }
    }
    return count;
}
