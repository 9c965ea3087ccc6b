// Glue between quadtree nodes and trixel names. A node's name is read off the tlabels on its way
// up to the root, and its base face from the root's position in the sphere array, so roots never
// move. No state.
#include "sqtQGlue.h"

#include <stdio.h>
#include <stdlib.h>

void sqtErrWarn(const char *msg) {
    fprintf(stderr, "sqt Warning: \"%s\"\n", msg);
}

void sqtErrExit(const char *msg) {
    fprintf(stderr, "sqt Panic: \"%s\"\n", msg);
    exit(1);
}
