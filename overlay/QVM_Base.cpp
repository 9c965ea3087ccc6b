// Base-picture loading: the gd-format file first when the program has one to try, then the GIF.
// A file that opens is the picture the request meant, so it is never passed over when it fails
// to decode; the request fails instead of drawing on some other picture. The size a header
// claims is checked before decoding: a file of a few bytes may claim a picture of gigabytes.
#include "QVM_Base.h"

#include "QVM_Path.h"
#include "gdformat.h"

#include "QV.h"

#include <string.h>

// The size the GIF header claims: the logical screen, which holds every frame libgd decodes.
// 0, or -1 when head is no GIF header (the decoder then refuses the file).
static int gifHeaderSize(const unsigned char *head, size_t got, int *width, int *height) {
    if (got < 10 || (memcmp(head, "GIF87a", 6) != 0 && memcmp(head, "GIF89a", 6) != 0))
        return -1;
    *width = head[6] | head[7] << 8;
    *height = head[8] | head[9] << 8;
    return 0;
}

// Dies when a picture of width x height would make an answer that GIF cannot hold or that, like
// the picture itself, has more pixels than the picture limit. A truecolor pixel takes four bytes
// where a palette pixel takes one, so it counts four.
static void checkSize(const char *path, int width, int height, int truecolor, int marginX,
                      int marginY) {
    long long answerWidth = (long long)width + 2 * marginX;
    long long answerHeight = (long long)height + 2 * marginY;
    if (answerWidth > QV_PICTURE_MAX_SIDE || answerHeight > QV_PICTURE_MAX_SIDE)
        QV_Die(0,
               "picture too large: %s makes an answer of %lld x %lld pixels, a side of a GIF is "
               "at most %d",
               path, answerWidth, answerHeight, QV_PICTURE_MAX_SIDE);
    long long base = (long long)width * height * (truecolor ? 4 : 1);
    long long answer = answerWidth * answerHeight;
    long long count = base > answer ? base : answer, limit = QV_MaxPixels();
    if (count > limit)
        QV_Die(0, "picture too large: %s of %d x %d pixels counts %lld, over the limit of %lld",
               path, width, height, count, limit);
}

// Checks the size the header of the picture open on f claims, then rewinds f to its start.
static void checkHeader(FILE *f, const char *path, bool gd, int marginX, int marginY) {
    unsigned char head[GD_FORMAT_HEADER_MAX];
    size_t got = fread(head, 1, sizeof head, f);
    int width, height, truecolor = 0;
    int known = gd ? gdFormatHeaderSize(head, got, &width, &height, &truecolor)
                   : gifHeaderSize(head, got, &width, &height);
    if (known == 0)
        checkSize(path, width, height, truecolor, marginX, marginY);
    rewind(f);
}

gdImagePtr QVM_LoadBase(const char *gdPath, const char *gifPath, int marginX, int marginY) {
    if (strlen(gifPath) > QVM_PATH_MAX || (gdPath && strlen(gdPath) > QVM_PATH_MAX))
        QV_Die(0, "picture path too long: %s", gifPath);
    const char *path = gdPath;
    FILE *f = gdPath ? QVM_OpenPicture(gdPath) : nullptr;
    gdImagePtr im;
    if (f) {
        checkHeader(f, path, true, marginX, marginY);
        im = gdFormatReadFile(f);
    } else {
        path = gifPath;
        f = QVM_OpenPicture(gifPath);
        if (!f)
            QV_Die(0, "can't open %s", gifPath);
        checkHeader(f, path, false, marginX, marginY);
        im = gdImageCreateFromGif(f);
    }
    fclose(f);
    if (!im)
        QV_Die(0, "can't read picture %s", path);
    return im;
}
