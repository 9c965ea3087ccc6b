// Base-picture loading: the gd-format file first when the program has one to try, then the GIF.
// A file that opens is the picture the request meant, so it is never passed over when it fails
// to decode; the request fails instead of drawing on some other picture.
#include "QVM_Base.h"

#include "QVM_Path.h"
#include "gdformat.h"

#include "QV.h"

#include <string.h>

gdImagePtr QVM_LoadBase(const char *gdPath, const char *gifPath) {
    if (strlen(gifPath) > QVM_PATH_MAX || (gdPath && strlen(gdPath) > QVM_PATH_MAX))
        QV_Die(0, "picture path too long: %s", gifPath);
    const char *path = gdPath;
    FILE *f = gdPath ? QVM_OpenPicture(gdPath) : nullptr;
    gdImagePtr im;
    if (f) {
        im = gdFormatReadFile(f);
    } else {
        path = gifPath;
        f = QVM_OpenPicture(gifPath);
        if (!f)
            QV_Die(0, "can't open %s", gifPath);
        im = gdImageCreateFromGif(f);
    }
    fclose(f);
    if (!im)
        QV_Die(0, "can't read picture %s", path);
    return im;
}
