// zelworld's request path: reads and checks the request parameters, builds the view (picture,
// palette, pens, scale and detail level), draws it and writes the interlaced GIF behind its
// header. State: the request values, set once by GetTags for the one request of the process.
#include "worldview.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "gdblend.h"
#include "gdmap.h"
#include "gifwrite.h"
#include "mapfill.h"
#include "sqtFuncs.h"
#include "sqtQTypes.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int Proj = 0;
int Width = 0;
int Height = 0;
double CLat = 0;
double CLon = 0;
double Zoom = 1.0;
int Trans = 0;
int Politic = 0;
int LakeRiver = 0;
int GridInc = 20;
int Style = STYLE_LINES;

static int readInt(const char *s);
static double readNumber(const char *s, bool exponent);
static double readDegrees(const char *s);
static void fillBackground(gdImagePtr im, int color);

int worldRequest(FILE *out) {
    QV_SetDieHandler(QV_CgiDieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    if (GetTags() < 0)
        QV_Die(-1, "couldn't get CGI parameters");
    View *view = initView();
    if (!view)
        QV_Die(-1, "malloc() error in initView()");
    if (drawView(view) != 0)
        QV_Die(-1, "couldn't draw view");
    // The header goes out only now that the whole picture is drawn and encoded, so a client gets
    // either a picture or the failure page, never the start of one and then the other.
    gdImageInterlace(view->image, 1);
    size_t size;
    unsigned char *gif = gifEncode(view->image, &size);
    if (!gif)
        QV_Die(-1, "couldn't encode the picture");
    fputs("Content-type: image/gif\n\n", out);
    fwrite(gif, 1, size, out);
    fflush(out);
    free(gif);
    gdImageDestroy(view->image);
    free(view);
    return 0;
}

int GetTags(void) {
    if (QV_CgiGetInput() < 0)
        QV_Die(-1, "couldn't get CGI tags");

    const char *v = QV_CgiValue("proj");
    if (strncmp(v, "ortho", 5) == 0)
        Proj = 1;
    else if (strncmp(v, "plate", 5) == 0)
        Proj = 0;
    else
        QV_Die(-1, "Wrong projection type");

    v = QV_CgiValue("width");
    if (!*v)
        QV_Die(-1, "Gif width must be specified.");
    Width = readInt(v);
    if (Width <= 0)
        QV_Die(-1, "Width must be an integer > 0");

    v = QV_CgiValue("height");
    if (!*v)
        QV_Die(-1, "Gif height must be specified.");
    Height = readInt(v);
    if (Height <= 0)
        QV_Die(-1, "Height must be an integer > 0");

    v = QV_CgiValue("clat");
    if (!*v)
        QV_Die(-1, "Center latitude must be specified.");
    CLat = readDegrees(v);
    if (CLat < -90 || CLat > 90)
        QV_Die(-1, "Center latitude must be an integer between -90 and +90");

    v = QV_CgiValue("clon");
    if (!*v)
        QV_Die(-1, "Center longitude must be specified.");
    CLon = readDegrees(v);
    if (CLon < -180 || CLon > 180)
        QV_Die(-1, "Center longitude must be an integer between -180 and +180");

    v = QV_CgiValue("zoom");
    Zoom = *v ? readNumber(v, true) : 1.0;
    // Written so that a NaN fails too.
    if (!(Zoom >= 1.0 && Zoom <= 20.0))
        QV_Die(-1, "Zoom must be between 1 and 20");

    Trans = strcmp(QV_CgiValue("trans"), "yes") == 0;
    Politic = strcmp(QV_CgiValue("polit"), "yes") == 0;
    LakeRiver = strcmp(QV_CgiValue("lakriv"), "yes") == 0;

    v = QV_CgiValue("grid");
    GridInc = *v ? readInt(v) : 20;
    if (GridInc < 0 || GridInc > 90)
        QV_Die(-1, "Grid increment must be between 0 and 90");

    v = QV_CgiValue("style");
    if (!*v || strcmp(v, "lines") == 0)
        Style = STYLE_LINES;
    else if (strcmp(v, "filled") == 0)
        Style = STYLE_FILLED;
    else
        QV_Die(-1, "Style must be lines or filled");

    // GIF stores each side in 16 bits; a wider picture would go out with a wrong header.
    if (Width > QV_PICTURE_MAX_SIDE || Height > QV_PICTURE_MAX_SIDE)
        QV_Die(-1, "Picture too large: %d x %d pixels, a side of a GIF is at most %d", Width,
               Height, QV_PICTURE_MAX_SIDE);
    // One anonymous request must not make the server allocate gigabytes: a picture of more
    // pixels than the limit is refused before anything is allocated for it.
    long long limit = QV_MaxPixels(), pixels = (long long)Width * Height;
    if (pixels > limit)
        QV_Die(-1, "Picture too large: %d x %d pixels are %lld, over the limit of %lld", Width,
               Height, pixels, limit);
    return 0;
}

View *initView(void) {
    View *v = (View *)calloc(1, sizeof(View));
    if (!v)
        return nullptr;
    v->image = gdImageCreate(Width, Height);
    if (!v->image) {
        free(v);
        QV_Die(-1, "Can't create image!");
    }
    if ((Style == STYLE_FILLED ? initFilledGC(v) : initGC(v)) < 0) {
        gdImageDestroy(v->image);
        free(v);
        QV_Die(-1, "Can't initialize GC");
    }
    for (int &layer : v->layers)
        layer = 1;
    v->projection = Proj;
    v->resolution = (int)((Zoom - 1.0) / 2.0 + 2.0);
    v->backface = Trans;
    v->gridinc = GridInc;
    v->center_lat = CLat;
    v->center_lon = CLon;
    v->width = Width;
    v->height = Height;
    v->center_x = Width / 2;
    v->center_y = Height / 2;
    v->zfact = Zoom;
    // The globe fits the smaller side with a pixel to spare; the flat map, twice as wide as high,
    // fits the picture. Both at zoom 1.
    int r;
    if (Proj == 1)
        r = Height < Width ? Height / 2 - 1 : Width / 2 - 1;
    else
        r = 2 * Height < Width ? Height - 1 : Width / 2 - 1;
    v->radius = r * Zoom;
    v->cover = nullptr;
    v->next = nullptr;
    v->style = Style;
    v->layers[1] = LakeRiver;
    v->layers[3] = Politic;
    v->layers[2] = Politic;
    return v;
}

int initGC(View *v) {
    // Allocated in this order into an empty palette, so the colours are indexes 0 to 8.
    static const int rgb[9][3] = {{255, 255, 255}, {153, 0, 102},   {51, 0, 51},
                                  {51, 102, 0},    {102, 102, 102}, {0, 0, 204},
                                  {0, 0, 102},     {0, 102, 51},    {0, 51, 0}};
    MapGCStr *pens[9][2] = {
        {&v->gc_init, nullptr},   {&v->gc_cil, nullptr},     {&v->gc_cil_bk, nullptr},
        {&v->gc_grid, nullptr},   {&v->gc_grid_bk, nullptr}, {&v->gc_riv, nullptr},
        {&v->gc_riv_bk, nullptr}, {&v->gc_ibd, &v->gc_nbd},  {&v->gc_ibd_bk, &v->gc_nbd_bk}};
    for (int k = 0; k < 9; ++k) {
        int c = gdImageColorAllocate(v->image, rgb[k][0], rgb[k][1], rgb[k][2]);
        if (c < 0)
            return -1;
        for (MapGCStr *pen : pens[k])
            if (pen) {
                pen->color = c;
                pen->line_width = 1;
            }
    }
    return 0;
}

int drawView(View *v) {
    if (!v)
        return -1;
    // Still in plain writing mode: the background is pure white, not blended with anything; the
    // filled style's land, sea and space neither.
    if (v->style == STYLE_FILLED) {
        if (fillWorldMap(v->image, v->resolution, v->layers[1], v->projection,
                         v->center_lat * 0.017453292519943295, v->center_lon * 0.017453292519943295,
                         v->radius, v->center_x, v->center_y) != 0)
            QV_Die(-1, "Error reading WDBTILE map datafile");
    } else {
        fillBackground(v->image, v->gc_init.color);
    }
    // Pen pair k draws tile layer k; pair 4 draws the grid and the globe outline.
    setMapGC(0, &v->gc_cil, &v->gc_cil_bk);
    setMapGC(1, &v->gc_riv, &v->gc_riv_bk);
    setMapGC(2, &v->gc_ibd, &v->gc_ibd_bk);
    setMapGC(3, &v->gc_nbd, &v->gc_nbd_bk);
    setMapGC(4, &v->gc_grid, &v->gc_grid_bk);
    sqt_icosinit();
    sqtQ_init();
    // From here on every pixel the image library writes is blended with the one beneath.
    gdSetMode(2, 128);
    if (drawWorldMap(v->image, v->layers, v->resolution, v->projection, v->backface, v->gridinc,
                     v->center_lat * 0.017453292519943295, v->center_lon * 0.017453292519943295,
                     v->radius, v->center_x, v->center_y) != 0)
        QV_Die(-1, "Error reading WDBTILE map datafile");
    return 0;
}

// A decimal prefix: leading blanks, a sign, digits; no digits read as 0. Values beyond an int
// are held at its limits, so they fail the range checks instead of wrapping into them.
static int readInt(const char *s) {
    long v = strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

// A decimal floating-point prefix: leading blanks, a sign, digits with a decimal point and, when
// exponent is set, an exponent; no digits read as 0. Only this form is read, so "inf", "nan" and
// hexadecimal numbers read as 0 like any other text.
static double readNumber(const char *s, bool exponent) {
    const char *p = s;
    while (isspace((unsigned char)*p))
        ++p;
    const char *start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    for (; isdigit((unsigned char)*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isdigit((unsigned char)*p); ++p)
            ++digits;
    if (digits == 0)
        return 0.0;
    if (exponent && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isdigit((unsigned char)*q)) {
            while (isdigit((unsigned char)*q))
                ++q;
            p = q;
        }
    }
    return strtod(std::string(start, p).c_str(), nullptr);
}

// A centre coordinate in degrees: a plain decimal prefix without an exponent, so that every text
// the whole-degree reading took for a whole number means that number still ("20abc" and "1e1"
// are 20 and 1, "0x10" is 0) and only digits after a decimal point add a fraction ("20.5abc" is
// 20.5). A negative zero is the zero it stands for. A text without fraction digits is read by
// the integer reading itself, which costs a whole-degree request nothing over what it did.
static double readDegrees(const char *s) {
    char *end;
    long whole = strtol(s, &end, 10);
    if (end != s && !(*end == '.' && isdigit((unsigned char)end[1])))
        return (double)whole;
    return readNumber(s, false) + 0.0;
}

// What gdImageFilledRectangle over the whole picture writes in plain mode, every pixel color, at
// the cost of a memset per row instead of a call to the pixel writer per pixel. The view's picture
// is a palette picture and color one of its indexes (initGC), so each pixel is that byte.
static void fillBackground(gdImagePtr im, int color) {
    for (int y = 0; y < gdImageSY(im); ++y)
        memset(im->pixels[y], color, (size_t)gdImageSX(im));
}
