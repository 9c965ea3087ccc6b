// Trixel rendering into a view's picture. Every selected terminal node is subdivided to a fixed
// depth and each small trixel is projected corner by corner with Map and drawn as one triangle,
// filled or outlined, in the view's gc_cov colour. State: the rendering context gl_qcontext, which
// every operation sets before it walks a sphere and which the walk's actions read.
#include "trixels.h"

#include "gdblend.h"
#include "gdmap.h"

#include "sqtError.h"
#include "sqtGeometry.h"
#include "sqtLocation.h"
#include "sqtQConcom.h"
#include "sqtQProperties.h"
#include "sqtQShapes.h"

#include <gdfontg.h>
#include <string.h>

#include <map>

static const double sqtPi = 3.141592653589793;

// The context of the current drawing or measuring walk; kept between calls, set before each.
static struct {
    View *thisView;     // the view drawn into or measured for
    int fill;           // non-zero: filled triangles, 0: outlines
    int color_filter;   // terminal nodes of this colour are selected
    int label_filter;   // terminal nodes of this component label are selected
    int max_sqt_depth;  // depth at which drawQmesh marks its outline
    int inside_depth;   // depth to which a selected node is subdivided for drawing
    int r, g, b;        // the colour last asked of drawQglobal or drawQmesh
    long area;          // area units summed by the measuring walk
    long nodes;         // terminal nodes counted by the measuring walk
    int last_x, last_y; // picture position of the last trixel corner projected
} gl_qcontext = {nullptr, 0, 0, 0, 8, 4, 0, 0, 0, 0, 0, 0, 0};

// Area and node count of one labelled part of a sphere.
struct RegionPart {
    long area;
    long nodes;
};
// The parts found by the walk of insideOf, by label; set only during that walk.
static std::map<int, RegionPart> *regionParts = nullptr;

static bool selected(const SqtQnode *q);
static void Area_term(SqtSqt sphere, SqtQnode *q);
static void Render_term(SqtSqt sphere, SqtQnode *q);
static void extend(Sqt_Trixel *tra, int child);
static int resolveColor(gdImagePtr im, int r, int g, int b);
static long nodeArea(int level);
static void LabelArea_term(SqtSqt sphere, SqtQnode *q);
static int insideOf(SqtSqt sphere, int bord_lab, int npol_lab, int *parts);
static void drawTriangle(gdImagePtr im, gdPoint *pts, int color);

int setQresolution(int i) {
    int old = gl_qcontext.max_sqt_depth;
    gl_qcontext.max_sqt_depth = i;
    return old;
}

static bool selected(const SqtQnode *q) {
    return q->body.color == gl_qcontext.color_filter ||
           q->body.complabel == gl_qcontext.label_filter;
}

static void Area_term(SqtSqt sphere, SqtQnode *q) {
    (void)sphere;
    if (q->body.nonterm)
        sqtError(1, 0, "Panic: Nonterminal in \"Area_term\"");
    if (!selected(q))
        return;
    gl_qcontext.area += nodeArea(q->body.level);
    gl_qcontext.nodes++;
}

long gdQArea(View *v, SqtSqt sphere, int label, int color, int fill, long *count) {
    gl_qcontext.thisView = v;
    gl_qcontext.label_filter = label;
    gl_qcontext.color_filter = color;
    gl_qcontext.fill = fill;
    gl_qcontext.area = 0;
    gl_qcontext.nodes = 0;
    sqtQGeneric(sphere, Area_term);
    if (count != nullptr)
        *count = gl_qcontext.nodes;
    return gl_qcontext.area;
}

static void Render_term(SqtSqt sphere, SqtQnode *q) {
    if (q->body.nonterm)
        sqtError(1, 0, "Panic: Nonterminal in \"Render_term\"");
    if (!selected(q))
        return;
    Sqt_Trixel name;
    sq_Q2tr(sphere, q, &name);
    trDown(&name, gl_qcontext.inside_depth, trRenderOne);
}

long gdQRender(View *v, SqtSqt sphere, int label, int color, int fill) {
    gl_qcontext.thisView = v;
    gl_qcontext.label_filter = label;
    gl_qcontext.color_filter = color;
    gl_qcontext.fill = fill;
    gl_qcontext.area = 0;
    gdClear();
    sqtQGeneric(sphere, Render_term);
    return gdClear();
}

long gdQGlyph(View *v, SqtSqt sphere, int label, int color, int fill) {
    (void)v;
    (void)sphere;
    (void)label;
    (void)color;
    (void)fill;
    return 0;
}

static void extend(Sqt_Trixel *tra, int child) {
    tra->string[tra->len] = (char)('1' + child);
    tra->len++;
    tra->string[tra->len] = '\0';
}

int trDown(Sqt_Trixel *tra, int level, void (*function)(Sqt_Trixel *)) {
    // A name holds 31 digits: no trixel is deeper.
    if (level > 31)
        level = 31;
    if (sqtNameLen(tra) >= level) {
        function(tra);
        return 0;
    }
    Sqt_Trixel child;
    sq_copy(&child, tra, 0);
    child.len = (mi_smallint)sqtNameLen(tra);
    extend(&child, 0);
    for (int k = 0; k < 4; ++k) {
        child.string[child.len - 1] = (char)('1' + k);
        trDown(&child, level, function);
    }
    return 0;
}

static void drawTriangle(gdImagePtr im, gdPoint *pts, int color) {
    if (gl_qcontext.fill)
        gdImageFilledPolygon(im, pts, 3, color);
    else
        gdImagePolygon(im, pts, 3, color);
}

void trRenderOne(Sqt_Trixel *tra) {
    View *v = gl_qcontext.thisView;
    if (tra == nullptr || v == nullptr)
        return;
    int color = v->gc_cov.color;
    double clat = v->center_lat * sqtPi / 180, clon = v->center_lon * sqtPi / 180;
    sq_xyz(tra);
    double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
        double lon, lat;
        xyz2llrad(tra->corners[k], &lon, &lat);
        if (Map(v->projection, v->radius, clat, clon, v->center_x, v->center_y, lat, lon, &px[k],
                &py[k]) < 0)
            return;
        gl_qcontext.last_x = truncPixel(px[k]);
        gl_qcontext.last_y = truncPixel(py[k]);
    }
    // The flat map wraps longitude once around its edge meridian, so a trixel across that
    // meridian would come out as a sliver across the whole map. A turn spans 2 radius pixels:
    // corners are brought within half a turn of corner 0, and a trixel that had to be unwrapped
    // is drawn a second time one turn over, where its other part lies.
    double shift = 0;
    if (v->projection == 0) {
        double turn = 2 * v->radius;
        for (int k = 1; k < 3; ++k) {
            if (px[k] - px[0] > v->radius) {
                px[k] -= turn;
                shift = turn;
            } else if (px[0] - px[k] > v->radius) {
                px[k] += turn;
                shift = -turn;
            }
        }
    }
    gdPoint pts[3];
    for (int k = 0; k < 3; ++k) {
        pts[k].x = truncPixel(px[k]);
        pts[k].y = truncPixel(py[k]);
    }
    drawTriangle(v->image, pts, color);
    if (shift != 0) {
        for (int k = 0; k < 3; ++k)
            pts[k].x = truncPixel(px[k] + shift);
        drawTriangle(v->image, pts, color);
    }
}

// The palette index of (r, g, b): the exact colour, else a new entry, else the nearest colour
// when the palette is full.
static int resolveColor(gdImagePtr im, int r, int g, int b) {
    int c = gdImageColorExact(im, r, g, b);
    if (c < 0)
        c = gdImageColorAllocate(im, r, g, b);
    if (c < 0)
        c = gdImageColorClosest(im, r, g, b);
    return c;
}

int drawQglobal(View *v, int r, int g, int b) {
    if (v == nullptr)
        return -1;
    SqtSqt sphere = sqtQNewsphere();
    if (sphere == nullptr)
        return -1;
    // 20 background roots: one component, label 1.
    sqtComponents(sphere);
    gl_qcontext.r = r;
    gl_qcontext.g = g;
    gl_qcontext.b = b;
    int saved = v->gc_cov.color;
    v->gc_cov.color = resolveColor(v->image, r, g, b);
    gdSetMode(2, 128);
    gdQRender(v, sphere, 1, 42, 1);
    gdSetMode(1, 128);
    sqtQ_freesphere(sphere);
    v->gc_cov.color = saved;
    return 0;
}

// The area units of a node of the given level; nodes deeper than level 11 count 0.
static long nodeArea(int level) {
    return level >= 0 && level <= 11 ? (long)TOTAL_SHIFT >> (2 * level) : 0;
}

static void LabelArea_term(SqtSqt sphere, SqtQnode *q) {
    (void)sphere;
    RegionPart &part = (*regionParts)[q->body.complabel];
    part.area += nodeArea(q->body.level);
    part.nodes++;
}

// The inside of a marked and labelled outline: the largest part of the sphere (by area, then by
// nodes) that is neither the outline (bord_lab) nor the pole's side (npol_lab). Besides those
// two and the other side, an outline leaves small pockets of background enclosed by outline
// trixels, some labelled and some without a label (0); they are never the inside. Returns 0 when
// the outline leaves fewer than three labelled parts or no other part, with the number of
// labelled parts in *parts.
static int insideOf(SqtSqt sphere, int bord_lab, int npol_lab, int *parts) {
    std::map<int, RegionPart> found;
    regionParts = &found;
    sqtQGeneric(sphere, LabelArea_term);
    regionParts = nullptr;
    found.erase(0);
    *parts = (int)found.size();
    if (found.size() < 3)
        return 0;
    int inside = 0;
    RegionPart best = {-1, -1};
    for (auto [label, part] : found) {
        if (label == bord_lab || label == npol_lab)
            continue;
        if (part.area > best.area || (part.area == best.area && part.nodes > best.nodes)) {
            inside = label;
            best = part;
        }
    }
    return inside;
}

int drawQmesh(View *v, const double *inlat, const double *inlon, int n_sides,
              const char *glyph_label, int r, int g, int b, int great_circle, int pole_inside) {
    int depth = gl_qcontext.max_sqt_depth;
    if (v == nullptr || inlat == nullptr || inlon == nullptr || n_sides < (great_circle ? 1 : 3)) {
        sqtError(0, 0, "drawQmesh: no region in %d vertices, nothing drawn", n_sides);
        return -1;
    }
    SqtSqt sphere = sqtQNewsphere();
    if (sphere == nullptr)
        return -1;
    if (great_circle)
        sqtQpolyR(sphere, depth, inlat, inlon, n_sides);
    else
        sqtQRangeR(sphere, depth, inlat[0], inlon[0], inlat[2], inlon[2]);
    sqtComponents(sphere);

    char text[40];
    int color;
    int bord_lab =
        sqtQcomponent(sphere, depth, inlat[0] * 180 / sqtPi, inlon[0] * 180 / sqtPi, &color, text);
    int npol_lab = sqtQcomponent(sphere, depth, pole_inside == 2 ? -90 : 90, 0, &color, text);
    int inside_lab = npol_lab;
    if (pole_inside == 0) {
        int parts;
        inside_lab = insideOf(sphere, bord_lab, npol_lab, &parts);
        if (inside_lab == 0) {
            sqtError(0, 0,
                     "drawQmesh: the outline leaves %d part%s of the sphere, no inside, nothing "
                     "drawn",
                     parts, parts == 1 ? "" : "s");
            sqtQ_freesphere(sphere);
            return -1;
        }
    }

    gl_qcontext.r = r;
    gl_qcontext.g = g;
    gl_qcontext.b = b;
    int saved = v->gc_cov.color;
    v->gc_cov.color = resolveColor(v->image, r, g, b);
    gdSetMode(2, 128);
    long approx_nr_pixels = gdQRender(v, sphere, inside_lab, 42, 1);
    int too_small = approx_nr_pixels > 0 && approx_nr_pixels < QGLYPH_PIXELS;
    gdSetMode(1, 128);
    if (too_small) {
        gdImageFilledRectangle(v->image, 0, 0, v->width - 1, v->height - 1, v->gc_init.color);
        gdFontPtr font = gdFontGetGiant();
        const char *label = glyph_label != nullptr ? glyph_label : "";
        long long half = (long long)(strlen(label) * (size_t)font->w) / 2;
        int x = truncPixel((double)(gl_qcontext.last_x - half));
        int y = gl_qcontext.last_y - font->h / 2;
        gdImageString(v->image, font, x, y, (unsigned char *)label, v->gc_cov.color);
    }
    sqtQ_freesphere(sphere);
    v->gc_cov.color = saved;
    return too_small;
}
