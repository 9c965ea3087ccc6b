// wdbtile_gen FILE [POINTS]: writes a synthetic WDBTILE of about POINTS points (default a
// million) for whole-request timing.
#include "wdbtile_writer.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: wdbtile_gen FILE [POINTS]\n");
        return 2;
    }
    long points = argc == 3 ? atol(argv[2]) : 1000000;
    if (!WdbtileWriter::synthetic(points).write(argv[1])) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
