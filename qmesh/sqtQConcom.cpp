// Two-pass connected-component labelling over label numbers: the first pass walks the terminal
// nodes in tree order, hands out provisional labels and records equivalences (union-find, a set's
// root being its smallest label); the merge resolves every label to its root and the relabel
// pass writes the roots into the nodes. The label tables start at 8002 entries and grow as labels
// are handed out; they and the walking stack are module statics.
#include "sqtQConcom.h"
#include "sqtQStack.h"

#include "TZ_Patch.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

enum { CON_TABLE = 8002 };

// The next label to hand out; con_reset sets it to 1 (label 0 means no component).
static int con_label = 1;
// Per label: during the first pass the label it was merged into (itself for a root), after the
// merge pass its final label.
static std::vector<int> con_data(CON_TABLE);
// Per label: the colour of the nodes that carry it.
static std::vector<int> con_colo(CON_TABLE);
// Per label: 1 while it is merged into a smaller label, 0 otherwise.
static std::vector<int> con_indi(CON_TABLE);
// The walking stack of this module.
static SqtQStack walk = {{}, walk.entries + SQTQ_STACK};

static void con_reset(void);
static int con_newlabel(int color);
static int con_root(int l);
static void con_mkeq(int l1, int l2);
static void con_merge(void);
static void con_relabel(SqtSqt sphere);
static int tableLabel(int l);
static void link(SqtQnode *p, SqtQnode *n);
static void pushChildren(SqtQnode *p);

// Children 4 down to 1, so that child 1 is walked next; a missing child (only in a damaged tree)
// is left out.
static void pushChildren(SqtQnode *p) {
    for (int i = 4; i >= 1; --i)
        if (p->sons[i] != nullptr && q_push(&walk, p->sons[i]) != 0)
            sqtErrExit("q_push error");
}

static void con_reset(void) {
    con_label = 1;
    // Label 0 resolves to itself in the relabel pass: nodes without a component keep 0.
    con_data[0] = 0;
    con_indi[0] = 0;
}

static int con_newlabel(int color) {
    // The node field is 16 bits wide; a label beyond it could not be stored without wrapping.
    if (con_label > INT16_MAX)
        sqtErrExit("label table full");
    if ((size_t)con_label >= con_data.size()) {
        size_t n = con_data.size() * 2;
        con_data.resize(n);
        con_colo.resize(n);
        con_indi.resize(n);
    }
    int l = con_label++;
    if (l > SQTQ_WARNLABEL) {
        char msg[48];
        snprintf(msg, sizeof msg, "label generated = %d", l);
        sqtErrWarn(msg);
    }
    con_indi[l] = 0;
    con_colo[l] = color;
    con_data[l] = l;
    return l;
}

// l itself when it indexes the tables; a label that this labelling cannot have handed out (a
// negative one, or one beyond the tables, left in a node by other code) ends the process rather
// than be used as an index.
static int tableLabel(int l) {
    if (l < 0 || (size_t)l >= con_data.size())
        sqtErrExit("label outside the label table");
    return l;
}

static int con_root(int l) {
    while (con_indi[tableLabel(l)] == 1)
        l = con_data[l];
    return l;
}

static void con_mkeq(int l1, int l2) {
    if (l1 == l2)
        return;
    if (con_colo[tableLabel(l1)] != con_colo[tableLabel(l2)])
        sqtErrWarn("FATAL ERROR *** Illegal label merge");
    int r1 = con_root(l1), r2 = con_root(l2);
    if (r1 == r2)
        return;
    int small = r1 < r2 ? r1 : r2, big = r1 < r2 ? r2 : r1;
    con_data[big] = small;
    con_indi[big] = 1;
}

static void con_merge(void) {
    for (int i = con_label - 1; i >= 1; --i) {
        con_data[i] = con_root(con_data[i]);
        con_indi[i] = 0;
    }
}

// The first pass's step for terminal node p and its neighbour node n.
static void link(SqtQnode *p, SqtQnode *n) {
    if (n->body.nonterm || n->body.color != p->body.color)
        return;
    SqtQlabel &lp = p->body.complabel, &ln = n->body.complabel;
    if (lp == 0 && ln == 0) {
        lp = (SqtQlabel)con_newlabel(p->body.color);
        ln = lp;
    } else if (lp == 0) {
        lp = ln;
    } else if (ln == 0) {
        ln = lp;
    } else if (lp != ln) {
        con_mkeq(ln, lp);
    }
}

void sqtQConcom(SqtSqt sphere) {
    q_reset(&walk);
    for (int r = 0; r < 20; ++r) {
        if (q_push(&walk, &sphere[r]) != 0)
            sqtErrExit("q_push error");
        while (q_stack(&walk)) {
            SqtQnode *p = q_pop(&walk);
            if (!q_nonterm(p)) {
                SqtQnode *nb[12];
                int n = p->body.color == 42 ? sq_Q12nbrs(sphere, p, nb) : sq_Qnbrs(sphere, p, nb);
                for (int i = 0; i < n; ++i)
                    link(p, nb[i]);
                continue;
            }
            pushChildren(p);
        }
    }
}

static void con_relabel(SqtSqt sphere) {
    q_reset(&walk);
    for (int r = 0; r < 20; ++r) {
        if (q_push(&walk, &sphere[r]) != 0)
            sqtErrExit("q_push error");
        while (q_stack(&walk)) {
            SqtQnode *p = q_pop(&walk);
            int l = tableLabel(p->body.complabel);
            if (con_indi[l] == 1)
                sqtErrWarn("relabel inconsistency");
            p->body.complabel = (SqtQlabel)con_data[l];
            if (q_nonterm(p))
                pushChildren(p);
        }
    }
}

void sqtComponents(SqtSqt sphere) {
    con_reset();
    sqtQConcom(sphere);
    con_merge();
    con_relabel(sphere);
}

void sqtQ_freesphere(SqtSqt sphere) {
    if (sphere == nullptr)
        return;
    q_reset(&walk);
    for (int r = 0; r < 20; ++r) {
        if (q_push(&walk, &sphere[r]) != 0)
            sqtErrExit("q_push error");
        while (q_stack(&walk)) {
            SqtQnode *p = q_pop(&walk);
            if (q_nonterm(p))
                pushChildren(p);
            // Roots belong to the sphere's own array, released below in one piece; compared as
            // addresses, since pool nodes lie in other arrays.
            uintptr_t at = (uintptr_t)p, first = (uintptr_t)sphere;
            if (at < first || at >= first + 20 * sizeof(SqtQnode))
                sqtQ_free(p);
        }
    }
    zel_free(sphere);
}

void con_dump(void) {
    printf("[ i ]: dat ind col\n");
    printf("==================\n");
    for (int i = 1; i < con_label; ++i)
        printf("[%3d]: %3d %3d %3d\n", i, con_data[i], con_indi[i], con_colo[i]);
}
