// The camera, projection, viewport and rotation transforms of the mesh library. The great-circle
// stepping of the shape queries turns points with Sqt3D_about and Sqt3D_mat_vec; the rest serves
// callers that draw the mesh in perspective. No state.
#include "sqt3D.h"

#include <math.h>

static void makeiden(Matrix m);
static void mat_mul(const Matrix u, const Matrix v, Matrix w);
static double vec_mag(const double *v);
static void trans(const double *pos, Matrix m);
static void flip(Matrix m);
static void yerot(const double *d, Matrix m);
static void xerot(const double *d, Matrix m);
static int xmult(const double *a, int ra, int ca, const double *b, int rb, int cb, double *c,
                 int *rc, int *cc);
static int truncInt(double v);
static void affine3(const double m[][4], const double *in, double *out);

static void makeiden(Matrix m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

// w = u . v; w may be u or v, since the product is built aside first.
static void mat_mul(const Matrix u, const Matrix v, Matrix w) {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += u[i][k] * v[k][j];
            t[i][j] = s;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            w[i][j] = t[i][j];
}

static double vec_mag(const double *v) {
    return sqrt(v[2] * v[2] + (v[0] * v[0] + v[1] * v[1]));
}

// Moves pos to the origin.
static void trans(const double *pos, Matrix m) {
    makeiden(m);
    m[0][3] = -pos[0];
    m[1][3] = -pos[1];
    m[2][3] = -pos[2];
}

// (x, y, z) -> (-x, z, -y): a camera looking along world -y sees world up as its +y.
static void flip(Matrix m) {
    makeiden(m);
    m[0][0] = -1.0;
    m[1][1] = 0.0;
    m[1][2] = 1.0;
    m[2][1] = -1.0;
    m[2][2] = 0.0;
}

// Turns about the camera's vertical axis so that the direction's horizontal part lies along +z.
// A vertical direction has no horizontal part and needs no turn.
static void yerot(const double *d, Matrix m) {
    double r = sqrt(d[1] * d[1] + d[0] * d[0]);
    double s = 0.0, c = 1.0;
    if (r > 1e-06) {
        s = -d[0] / r;
        c = -d[1] / r;
    }
    makeiden(m);
    m[0][0] = c;
    m[2][2] = c;
    m[2][0] = s;
    m[0][2] = -s;
}

// Tilts about the camera's horizontal axis by the direction's elevation.
static void xerot(const double *d, Matrix m) {
    double r = sqrt(d[1] * d[1] + d[0] * d[0]);
    double n = vec_mag(d);
    double c = r / n, s = -d[2] / n;
    makeiden(m);
    m[1][1] = c;
    m[2][2] = c;
    m[1][2] = s;
    m[2][1] = -s;
}

// c (ra x cb, row stride cb) = a (ra x ca) . b (rb x cb), all stored row by row; the shape goes
// to *rc and *cc. Returns 1 and touches nothing when the inner sizes differ, else 0.
static int xmult(const double *a, int ra, int ca, const double *b, int rb, int cb, double *c,
                 int *rc, int *cc) {
    if (ca != rb)
        return 1;
    *rc = ra;
    *cc = cb;
    for (int i = 0; i < ra; ++i)
        for (int j = 0; j < cb; ++j) {
            double s = 0.0;
            for (int k = 0; k < ca; ++k)
                s += a[i * ca + k] * b[k * cb + j];
            c[i * cb + j] = s;
        }
    return 0;
}

// Truncation towards zero into int; values beyond its range saturate and NaN gives 0, so a far
// away point cannot turn a conversion into undefined behaviour.
static int truncInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return (int)v;
}

void World2Cam(const double *pos, const double *direction, Matrix mat) {
    Matrix x, y, f, t, t1, t2;
    trans(pos, t);
    flip(f);
    yerot(direction, y);
    xerot(direction, x);
    mat_mul(x, y, t1);
    mat_mul(t1, f, t2);
    mat_mul(t2, t, mat);
}

void Cam2Perspective(const Matrix rigid, double perspect[3][4], double focus) {
    const double p[3][4] = {{focus, 0, 0, 0}, {0, focus, 0, 0}, {0, 0, 1, 0}};
    int rc, cc;
    xmult(&p[0][0], 3, 4, &rigid[0][0], 4, 4, &perspect[0][0], &rc, &cc);
}

// The affine product of the first three rows of a four-column matrix, shared by every transform.
static void affine3(const double m[][4], const double *in, double *out) {
    for (int i = 0; i < 3; ++i) {
        double s = m[i][0] * in[0];
        s += m[i][1] * in[1];
        s += m[i][2] * in[2];
        out[i] = s + m[i][3];
    }
}

void TransformXYZ(const Matrix rigid, const double *xyz_in, double *xyz_out) {
    affine3(rigid, xyz_in, xyz_out);
}

void Sqt3D_mat_vec(const Matrix mat, const double *vec, double *res) {
    affine3(mat, vec, res);
}

void ProjectXYZ(const double perspect[3][4], const double *xyz, double *uv) {
    double out[3];
    affine3(perspect, xyz, out);
    uv[0] = out[0] / out[2];
    uv[1] = out[1] / out[2];
    uv[2] = 1.0;
}

void Sqt3D_about(const double *a, double costh, double sinth, Matrix m) {
    const double k[3][3] = {{0, a[2], -a[1]}, {-a[2], 0, a[0]}, {a[1], -a[0], 0}};
    makeiden(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double aa = a[i] * a[j];
            m[i][j] = k[i][j] * sinth + (aa + costh * ((i == j ? 1.0 : 0.0) - aa));
        }
}

void SqtViewportAttributes(Imaging *image, int width, int height) {
    ViewPort *vp = &image->viewport;
    vp->x0 = 0;
    vp->y0 = 0;
    vp->x1 = width;
    vp->y1 = height;
    vp->w = vp->x1 - vp->x0;
    vp->h = vp->y1 - vp->y0;
}

void Sqt3DWindow(Imaging *image) {
    DataWindow *dw = &image->datawindow;
    dw->x0 = -1.0;
    dw->y0 = -1.0;
    dw->x1 = 1.0;
    dw->y1 = 1.0;
    dw->dx = dw->x1 - dw->x0;
    dw->dy = dw->y1 - dw->y0;
}

void SqtUV2XY(const Imaging *image, double u, double v, int *x, int *y) {
    const ViewPort *vp = &image->viewport;
    const DataWindow *dw = &image->datawindow;
    // Summed in 64 bits so that a saturated offset plus the origin cannot overflow.
    long long px = (long long)vp->x0 + truncInt(((u - dw->x0) * vp->w) / dw->dx);
    long long py = (long long)vp->h - truncInt(((v - dw->y0) * vp->h) / dw->dy) + vp->y0;
    *x = truncInt((double)px);
    *y = truncInt((double)py);
}

void SqtAspect(Imaging *image) {
    DataWindow *dw = &image->datawindow;
    double w = image->viewport.w, h = image->viewport.h;
    double t = (dw->dy * w) / h;
    if (dw->dx < t) {
        double half = (t - dw->dx) / 2.0;
        dw->x0 -= half;
        dw->x1 += half;
        dw->dx = t;
    } else {
        t = (dw->dx * h) / w;
        double half = (t - dw->dy) / 2.0;
        dw->y0 -= half;
        dw->y1 += half;
        dw->dy = t;
    }
}
