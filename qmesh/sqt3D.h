// Small 3-D transforms of the mesh library: the world-to-camera transform of a camera at a
// position looking in a direction, the pinhole projection, the mapping from the projection plane
// through a data window to viewport pixels, and the rotation about an axis. Matrices are rows of
// four doubles; a point (x, y, z) is taken as the column (x, y, z, 1).
#pragma once

// A general 4 x 4 matrix.
typedef double Matrix[4][4];

// The pixel rectangle: origin (x0, y0), opposite corner (x1, y1), w = x1 - x0, h = y1 - y0.
typedef struct {
    int x0, y0;
    int x1, y1;
    int w, h;
} ViewPort;

// The part of the projection plane shown in the viewport: lower-left (x0, y0), upper-right
// (x1, y1), dx = x1 - x0, dy = y1 - y0.
typedef struct {
    double x0, y0;
    double x1, y1;
    double dx, dy;
} DataWindow;

// A camera with its picture: viewport, data window, projection and world-to-camera matrices.
// cam, dir, lon and lat are kept for callers; nothing here reads or writes them.
typedef struct _Imaging {
    ViewPort viewport;
    DataWindow datawindow;
    double perspective[3][4];
    double rigid[4][4];
    double cam[3], dir[3];
    double lon, lat;
} Imaging;

// mat = the rigid transform taking world coordinates to those of a camera at pos[0..2] looking
// along direction[0..2]: pos goes to the origin and the direction to +z; for a camera looking
// horizontally, world up becomes camera +y. REQUIRES: direction is not zero.
void World2Cam(const double *pos, const double *direction, Matrix mat);

// perspect = (pinhole matrix of focal length focus) . rigid, so that ProjectXYZ maps a camera
// point (x, y, z) to (focus * x / z, focus * y / z).
void Cam2Perspective(const Matrix rigid, double perspect[3][4], double focus);

// xyz_out[i] = rigid[i][0..2] . xyz_in + rigid[i][3] for i = 0..2. REQUIRES: xyz_out is not
// xyz_in.
void TransformXYZ(const Matrix rigid, const double *xyz_in, double *xyz_out);

// res[i] = mat[i][0..2] . vec + mat[i][3] for i = 0..2. REQUIRES: res is not vec.
void Sqt3D_mat_vec(const Matrix mat, const double *vec, double *res);

// uv = the projection of xyz through perspect: (out0 / out2, out1 / out2, 1) where out is the
// affine product. REQUIRES: uv is not xyz; the point's camera z is not 0.
void ProjectXYZ(const double perspect[3][4], const double *xyz, double *uv);

// m = the rotation about the unit axis a[0..2] with cosine costh and sine sinth of the angle t,
// turning by -t (clockwise seen from the tip of a); pass -sin t to turn by +t. The fourth row and
// column are those of the identity.
void Sqt3D_about(const double *a, double costh, double sinth, Matrix m);

// Sets image's viewport to (0, 0) .. (width, height).
void SqtViewportAttributes(Imaging *image, int width, int height);

// Sets image's data window to (-1, -1) .. (1, 1).
void Sqt3DWindow(Imaging *image);

// *x, *y = the viewport pixel of the projection-plane point (u, v); the window's lower edge maps
// to row h and its upper edge to row 0. Values beyond the range of int saturate, and NaN gives
// the viewport origin's offset 0. REQUIRES: a non-empty window.
void SqtUV2XY(const Imaging *image, double u, double v, int *x, int *y);

// Widens image's data window around its centre, in one direction only, so that its aspect ratio
// equals the viewport's; it is never shrunk. REQUIRES: a non-empty viewport and window.
void SqtAspect(Imaging *image);
