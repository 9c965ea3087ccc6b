// gdconvert: converts a picture between GIF and the gd format, for preparing base pictures.
//   gdconvert [-1] <input> <output>
// The input is read as GIF when it starts with a GIF signature, else as gd format. The output is
// written in gd format when its name ends in ".gd" (gd 2.x, or gd 1.x with -1), else as GIF.
#include "gdformat.h"

#include <gd.h>

#include <stdio.h>
#include <string.h>

static int usage(void) {
    fprintf(stderr, "usage: gdconvert [-1] <input> <output>\n");
    return 2;
}

static bool endsWith(const char *s, const char *suffix) {
    size_t n = strlen(s), k = strlen(suffix);
    return n >= k && strcmp(s + n - k, suffix) == 0;
}

static gdImagePtr readPicture(const char *path) {
    FILE *in = fopen(path, "rb");
    if (!in) {
        perror(path);
        return nullptr;
    }
    char sig[4] = {0};
    size_t n = fread(sig, 1, sizeof sig, in);
    rewind(in);
    gdImagePtr im =
        (n == 4 && memcmp(sig, "GIF8", 4) == 0) ? gdImageCreateFromGif(in) : gdFormatReadFile(in);
    fclose(in);
    if (!im)
        fprintf(stderr, "gdconvert: %s is neither a readable GIF nor a gd picture\n", path);
    return im;
}

static int writePicture(gdImagePtr im, const char *path, int variant) {
    FILE *out = fopen(path, "wb");
    if (!out) {
        perror(path);
        return -1;
    }
    int rc = 0;
    if (endsWith(path, ".gd")) {
        rc = gdFormatWriteFile(im, variant, out);
    } else {
        gdImageGif(im, out);
        rc = ferror(out) ? -1 : 0;
    }
    if (fclose(out) != 0)
        rc = -1;
    if (rc < 0) {
        fprintf(stderr, "gdconvert: can't write %s in that format\n", path);
        remove(path);
    }
    return rc;
}

int main(int argc, char **argv) {
    int variant = GD_FORMAT_2;
    int k = 1;
    if (k < argc && strcmp(argv[k], "-1") == 0) {
        variant = GD_FORMAT_1;
        ++k;
    }
    if (argc - k != 2)
        return usage();
    gdImagePtr im = readPicture(argv[k]);
    if (!im)
        return 1;
    int rc = writePicture(im, argv[k + 1], variant);
    gdImageDestroy(im);
    return rc < 0 ? 1 : 0;
}
