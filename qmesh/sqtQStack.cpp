// Stack operations of the quadtree walks; the stacks themselves belong to the walking modules.
#include "sqtQStack.h"

void q_reset(SqtQStack *s) {
    s->sp = s->entries + SQTQ_STACK;
}

int q_push(SqtQStack *s, SqtQnode *p) {
    if (s->sp == s->entries)
        return 1;
    *--s->sp = p;
    return 0;
}

SqtQnode *q_pop(SqtQStack *s) {
    if (s->sp == s->entries + SQTQ_STACK)
        return Q_EMPTY;
    return *s->sp++;
}

int q_stack(const SqtQStack *s) {
    return s->sp != s->entries + SQTQ_STACK;
}
