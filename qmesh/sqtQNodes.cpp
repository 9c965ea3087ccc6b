// The node pool: nodes are carved downwards from the end of 2000-node heap blocks that are never
// returned, and released nodes go on a free list linked through the parent pointer, so release
// costs two stores and reuse is last-in-first-out. One pool serves every sphere of the process.
#include "sqtQNodes.h"

#include "sqtQGlue.h"

#include <stdio.h>
#include <stdlib.h>

enum { QBLOCK = 2000 };

// The pool's bookkeeping, process-wide; sqtQ_init empties it.
static struct {
    SqtQnode *pool;     // first node of the current block; null before the first block
    SqtQnode *zel_free; // lowest node carved from the current block; == pool when it is used up
    SqtQnode *avail;    // head of the free list, linked through sons[0]
    int32_t alloced;    // nodes carved from blocks since the last sqtQ_init
} Qspace;

static SqtQnode *q_alloc(void);

void sqtQ_init(void) {
    Qspace.pool = nullptr;
    Qspace.zel_free = nullptr;
    Qspace.avail = nullptr;
    Qspace.alloced = 0;
}

void sqtQ_clear(SqtQnode *q) {
    q->body.nonterm = 0;
    q->body.level = 0;
    q->body.complabel = 0;
    q->body.color = 0;
}

SqtSqt sqtQNewsphere(void) {
    // calloc clears every field, sons and tlabel included.
    return (SqtSqt)calloc(20, sizeof(SqtQnode));
}

static SqtQnode *q_alloc(void) {
    SqtQnode *q;
    if (Qspace.avail != nullptr) {
        q = Qspace.avail;
        Qspace.avail = q->sons[0];
    } else {
        if (Qspace.zel_free == Qspace.pool) {
            SqtQnode *block = (SqtQnode *)malloc(QBLOCK * sizeof(SqtQnode));
            if (block == nullptr)
                sqtErrExit("sqtQ: no memory for a new block of 2000 nodes");
            Qspace.pool = block;
            Qspace.zel_free = block + QBLOCK;
        }
        q = --Qspace.zel_free;
        Qspace.alloced++;
    }
    sqtQ_clear(q);
    for (int i = 0; i < 5; ++i)
        q->sons[i] = nullptr;
    return q;
}

SqtQnode *sqtQ_split(SqtQnode *qa) {
    // A nonterminal node keeps its children: splitting it again would cut off four subtrees.
    if (qa->body.nonterm)
        return qa;
    qa->body.nonterm = 1;
    for (int i = 1; i <= 4; ++i) {
        SqtQnode *c = q_alloc();
        qa->sons[i] = c;
        c->body.level = (int16_t)(qa->body.level + 1);
        c->body.tlabel = (uint16_t)('0' + i);
        c->body.complabel = 0;
        c->body.color = qa->body.color;
        c->sons[0] = qa;
        c->body.nonterm = 0;
    }
    return qa;
}

void sqtQ_free(SqtQnode *q) {
    q->sons[0] = Qspace.avail;
    Qspace.avail = q;
}

void sqtQ_ck(void) {
    int onAvail = 0;
    for (SqtQnode *q = Qspace.avail; q != nullptr; q = q->sons[0])
        onAvail++;
    int remaining = (int)(Qspace.zel_free - Qspace.pool);
    if ((remaining + Qspace.alloced) % QBLOCK == 0)
        printf("Q Nodes ok (%d alloced)(%d on avail)\n", (int)Qspace.alloced, onAvail);
    else
        printf("Q Nodes not ok: (%d allloced) (%d in pool)\n", (int)Qspace.alloced, remaining);
}
