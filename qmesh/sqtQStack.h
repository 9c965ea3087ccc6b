// The explicit stack of a pre-order walk over quadtree nodes. A walk holds at most three entries
// per level plus four, so 300 entries outlast the 31 levels a name can have; each walking module
// keeps its own instance.
#pragma once

#include "sqtQTypes.h"

enum { SQTQ_STACK = 300 };

// Entries grow towards the first one: the stack is empty when sp is one past the last entry.
typedef struct SqtQStack {
    SqtQnode *entries[SQTQ_STACK];
    SqtQnode **sp;
} SqtQStack;

// What q_pop yields on an empty stack; never a node.
#define Q_EMPTY (reinterpret_cast<SqtQnode *>(1))

// Empties the stack; a stack must be reset before its first use.
void q_reset(SqtQStack *s);
// 0 after pushing p, or 1 without pushing when the stack is full.
int q_push(SqtQStack *s, SqtQnode *p);
// The top node, or Q_EMPTY when the stack is empty.
SqtQnode *q_pop(SqtQStack *s);
// Non-zero while the stack is not empty.
int q_stack(const SqtQStack *s);
// The node's nonterm flag.
inline int q_nonterm(const SqtQnode *p) {
    return p->body.nonterm;
}
