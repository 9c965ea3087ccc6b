// Shapes on the sphere that the catalogue compares: granule footprints (rings of great-circle
// edges, or longitude/latitude boxes) and selections (longitude/latitude boxes, points, polygons
// with holes, paths of great-circle edges), with the exact tests between them and the bounding-cap
// classification that trixel covers are built on.
#pragma once

#include "sqtTypes.h"

#include <math.h>

#include <span>
#include <vector>

// A longitude/latitude box: the meridians from w eastwards over width degrees (0 to 360; 360 is
// every longitude) and the parallels s to n. w lies in [-180, 180).
struct CatBox {
    double w, width, s, n;
};

enum CatShapeKind { CAT_RING = 0, CAT_BOX = 1, CAT_POINT = 2, CAT_PATH = 3 };

// A prepared shape. A ring keeps its vertices in the order that puts its inside on the left
// (the smaller of the two regions it bounds), without a repeated closing vertex; v holds their
// unit vectors, nrm the unit normals of the edges v[i] -> v[i + 1] (or nothing, for a ring rebuilt
// by catShapeFromPreparedRing: the tests work out the few normals they need), and ref a point
// inside it. A path (catShapeFromPath) keeps its points in their order in lon, lat and v, the
// normals of its edges v[i] -> v[i + 1] in nrm and the bounds of its runs of edges as a ring
// does. A box keeps in v its corners (west-south, west-north, east-south, east-north) and in
// nrm the planes of its west and east meridians.
//
// A ring may also know its area (steradians; -1 when not known) and the bounds of each run of
// CAT_RUN_EDGES edges, run k holding the edges from vertex CAT_RUN_EDGES * k on, as four floats
// rounded outwards: west, east (west plus the width), south and north (runs is empty when they are
// not known). The tests then skip the runs far from a box, and the question whether a box lies
// wholly inside a ring smaller than it.
enum { CAT_RUN_EDGES = 4 };

// The number of runs of a ring of n edges.
inline size_t catRunCount(size_t n) {
    return (n + CAT_RUN_EDGES - 1) / CAT_RUN_EDGES;
}

struct CatShape {
    int kind = CAT_POINT;
    CatBox box = {0, 0, 0, 0};
    std::vector<double> lon, lat;
    std::vector<Sqt_Point> v, nrm;
    Sqt_Point ref = {0, 0, 0};
    double area = -1;
    std::vector<float> runs;
};

// A selection polygon: the area inside its outer ring and outside every hole, boundaries included
// (a footprint touching a hole's ring meets it). Every ring is a prepared ring of great-circle
// edges (catShapeFromRing), whose inside is the smaller region it bounds: an outer ring can hold
// at most a hemisphere, and one drawn round a larger area stands for the smaller area on its
// other side. The holes are meant to lie inside the outer ring without overlapping one another;
// they may touch it and each other. The tests read any polygon as the footprints that meet its
// outer ring's region and lie inside none of its holes, which for such holes is the area above.
struct CatPolygon {
    CatShape outer;
    std::vector<CatShape> holes;
};

// A selection path: its points (degrees) joined in order by great-circle edges, the shorter arc
// each time; at least two points. A footprint meets it when it meets any of its edges.
struct CatPath {
    std::vector<double> lon, lat;
};

// A ring as the tests read it: the parts of a ring shape, or the same parts laid out elsewhere
// (a stored shape read where it lies).
struct CatRing {
    std::span<const double> lon, lat;
    std::span<const Sqt_Point> v, nrm;
    std::span<const float> runs;
    double area;
    Sqt_Point ref;
};

// The ring shape's parts; valid while the shape is unchanged.
CatRing catRingOf(const CatShape &ring);

// Relation of a bounding cap to a shape.
enum CatCapRelation { CAT_DISJOINT = 0, CAT_PARTIAL = 1, CAT_INSIDE = 2 };

// The box of corners W S E N in degrees (W > E crosses 180); 0, or -1 with the reason recorded
// (QV_Err) when a value is out of range or S > N.
int catBoxFromCorners(double w, double s, double e, double n, CatBox *box);

// A selection rectangle from the request's lon1, lat1 (west edge), lon2, lat2 (east edge): the
// band of meridians from lon1 eastwards to lon2 (lon2 < lon1 crosses 180; a span of a whole turn
// or more is every longitude) and of parallels between the two latitudes in either order. 0, or
// -1 with the reason recorded when a latitude lies beyond a pole or a longitude beyond a turn.
int catRectFromRequest(double lon1, double lat1, double lon2, double lat2, CatShape *shape);

// A selection point; 0, or -1 with the reason recorded for a latitude beyond a pole or a
// longitude beyond a turn.
int catPointFromRequest(double lon, double lat, CatShape *shape);

// A box footprint prepared as a shape.
void catShapeFromBox(const CatBox &box, CatShape *shape);

// Prepares the ring of n vertices (degrees): a repeated closing vertex and repeated neighbours are
// dropped, and the order is turned so that the smaller region lies on the left; its area and runs
// are worked out. 0, or -1 with the
// reason recorded for fewer than three distinct vertices, a coordinate out of range, an edge
// between antipodal points or edges that cross.
int catShapeFromRing(const double *lon, const double *lat, int n, CatShape *shape);

// Rebuilds a ring that catShapeFromRing prepared, from its vertices already in shape->lon,
// shape->lat and shape->v (their unit vectors, as catUnit gives them) in their prepared order and
// its reference point, reusing the shape's storage. The caller vouches for the ring: nothing is
// worked out or checked again, and the edges' normals are left out (nrm is emptied), since a
// search tests thousands of footprints and settles most edges without them; so are its area and
// runs unless the caller sets them. 0, or -1 when there
// are fewer than three vertices, the three lists differ in length or the reference point is not
// a unit vector.
int catShapeFromPreparedRing(const Sqt_Point &ref, CatShape *shape);

// 1 when the two boxes meet (closed sets), else 0.
int catBoxesMeet(const CatBox &a, const CatBox &b);

// 1 when the box inner lies wholly within the box outer, else 0.
int catBoxWithin(const CatBox &inner, const CatBox &outer);

// 1 when the box holds the point at lon, lat (degrees; edges included), else 0.
int catBoxContains(const CatBox &b, double lon, double lat);

// 1 when the footprint f (ring or box) meets the box b (closed sets), else 0.
int catMeetsBox(const CatShape &f, const CatBox &b);

// 1 when the box b lies wholly inside the ring f: no edge of the ring meets the box and the box's
// south-west corner is inside the ring; else 0.
int catBoxInsideRing(const CatShape &f, const CatBox &b);

// 1 when the footprint f (ring or box) contains the point at lon, lat (degrees; boundary
// included), else 0.
int catContainsPoint(const CatShape &f, double lon, double lat);

// 1 when the footprint f meets the selection shape sel (a box or a point, as catRectFromRequest,
// catShapeFromBox or catPointFromRequest make them), else 0: the same answer as catMeetsBox or
// catContainsPoint, from what the selection shape holds ready.
int catMeetsSelection(const CatShape &f, const CatShape &sel);

// The same for a ring f known to leave out the south-west corner of the selection rectangle sel,
// so that only its edges can meet it: 1 when one does, else 0. Cheaper for a long ring, whose
// crossings with the way to the corner need not be counted.
int catMeetsSelectionCornerOut(const CatShape &f, const CatShape &sel);

// catMeetsSelection and catMeetsSelectionCornerOut for a ring read as a CatRing.
int catRingMeetsSelection(const CatRing &r, const CatShape &sel);
int catRingMeetsSelectionCornerOut(const CatRing &r, const CatShape &sel);

// Prepares the path: its points' unit vectors, its edges' normals and its runs' bounds; a point
// repeating the one before is dropped, so a path of one point over and over is that point (a
// shape of one vertex and no edge). 0, or -1 with the reason recorded for fewer than two points,
// a coordinate out of range or an edge between antipodal points (whose shorter arc is not one).
int catShapeFromPath(const CatPath &path, CatShape *shape);

// 1 when the footprint f (ring or box) meets the polygon p: a point of f lies inside or on the
// outer ring and inside no hole (CatPolygon says how holes are read), boundaries within the same
// 1e-12 radians as catContainsPoint; else 0.
int catMeetsPolygon(const CatShape &f, const CatPolygon &p);

// The same for a ring read as a CatRing, and for a box footprint.
int catRingMeetsPolygon(const CatRing &r, const CatPolygon &p);
int catBoxMeetsPolygon(const CatBox &b, const CatPolygon &p);

// How the box b lies to the polygon p: CAT_DISJOINT when catBoxMeetsPolygon is 0, CAT_INSIDE when
// it lies wholly inside, clear of the outer ring and apart from the holes (edges and vertices
// within rounding of a touch count as meeting), else CAT_PARTIAL.
int catBoxPolygonRelation(const CatBox &b, const CatPolygon &p);

// 1 when the footprint f (ring or box) meets the path (catShapeFromPath): its first point lies in
// f, or one of its edges crosses or touches f's boundary or lies inside; else 0.
int catMeetsPath(const CatShape &f, const CatShape &path);

// The same for a ring read as a CatRing, and for a box footprint.
int catRingMeetsPath(const CatRing &r, const CatShape &path);
int catBoxMeetsPath(const CatBox &b, const CatShape &path);

// How the cap of centre c (unit) and angular radius r (cosr = cos r, sinr = sin r, r below a
// quarter turn) lies to the shape: CAT_DISJOINT and CAT_INSIDE only when certain, CAT_PARTIAL
// otherwise. Nothing lies inside a path or a point.
int catClassifyCap(const CatShape &shape, const Sqt_Point &c, double cosr, double sinr);

// The same for the polygon p: by its outer ring, except that a cap inside it is CAT_INSIDE only
// when it is apart from every hole.
int catClassifyCapPolygon(const CatPolygon &p, const Sqt_Point &c, double cosr, double sinr);

// The smallest longitude/latitude box holding the footprint: for a ring or a path, its edges'
// latitudes with their bulges, the longitudes its edges pass (every longitude when a ring holds a
// pole).
void catShapeBounds(const CatShape &f, CatBox *box);

// The footprint's centre for display: the middle of a box, the normalised mean of a ring's
// vertices (the first vertex when that mean is not inside).
void catShapeCenter(const CatShape &f, double *lon, double *lat);

// x reduced into [0, 360). Differences of longitudes lie within a turn or two of the range, which
// a step or two reaches faster than a division.
inline double catWrapPos(double x) {
    if (x >= 0 && x < 360)
        return x;
    if (x < 0 && x >= -360)
        return x + 360 >= 360 ? 0 : x + 360;
    if (x >= 360 && x < 720)
        return x - 360;
    double r = fmod(x, 360.0);
    if (r < 0)
        r += 360;
    return r >= 360 ? 0 : r;
}

// The unit vector at lon, lat in degrees.
Sqt_Point catUnit(double lon, double lat);

// The longitude and latitude in degrees of the direction p (not the zero vector).
void catLonLat(const Sqt_Point &p, double *lon, double *lat);
