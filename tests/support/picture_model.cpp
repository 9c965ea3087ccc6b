// Expected pictures for the overlay tests and their comparison with decoded answers.
#include "picture_model.h"

#include <algorithm>
#include <sstream>

// Paints an expected picture in memory and compares it with a decoded GIF. Strokes, rect and paste
// all end in set, which drops positions outside the picture, so marks near an edge need no
// clipping of their own. The mark functions build on these strokes. comparePicture turns the
// decoded answer into a second model through PictureModel::of, so both sides are compared as
// ModelPixel values.
PictureModel::PictureModel(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h)) {}

PictureModel PictureModel::of(gdImagePtr im) {
    PictureModel m(gdImageSX(im), gdImageSY(im));
    for (int y = 0; y < m.h_; ++y)
        for (int x = 0; x < m.w_; ++x) {
            // A palette index is compared here, not a colour, so another entry with the same
            // colour as the transparent one stays opaque.
            bool clear = !gdImageTrueColor(im) && im->transparent >= 0 &&
                         gdImageGetPixel(im, x, y) == im->transparent;
            m.px_[size_t(y * m.w_ + x)] = {pixelRgb(im, x, y), clear};
        }
    return m;
}

void PictureModel::set(int x, int y, ModelPixel p) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_)
        px_[size_t(y * w_ + x)] = p;
}

void PictureModel::hline(int y, int x1, int x2, Rgb c) {
    // The ends may come in either order and both are painted: x1 = 5, x2 = 3 covers 3, 4 and 5.
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
        set(x, y, c);
}

void PictureModel::vline(int x, int y1, int y2, Rgb c) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        set(x, y, c);
}

void PictureModel::rect(int x1, int y1, int x2, int y2, Rgb c) {
    hline(y1, x1, x2, c);
    hline(y2, x1, x2, c);
    vline(x1, y1, y2, c);
    vline(x2, y1, y2, c);
}

void PictureModel::paste(const PictureModel &src, int dx, int dy) {
    // Clear pixels are copied like the others and replace what was there.
    for (int y = 0; y < src.h_; ++y)
        for (int x = 0; x < src.w_; ++x)
            set(x + dx, y + dy, src.at(x, y));
}

static std::string describe(const ModelPixel &p) {
    if (p.clear)
        return "clear";
    std::ostringstream s;
    s << "(" << p.rgb.r << "," << p.rgb.g << "," << p.rgb.b << ")";
    return s.str();
}

std::string comparePicture(const PictureModel &want, const std::string &gif,
                           const std::string &name) {
    GdImage got = decodeGif(gif);
    std::ostringstream out;
    if (!got) {
        out << "the answer does not decode as GIF";
    } else if (gdImageSX(got.get()) != want.width() || gdImageSY(got.get()) != want.height()) {
        out << "size " << gdImageSX(got.get()) << "x" << gdImageSY(got.get()) << ", expected "
            << want.width() << "x" << want.height();
    } else {
        PictureModel g = PictureModel::of(got.get());
        int shown = 0, count = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (!(g.at(x, y) == want.at(x, y))) {
                    ++count;
                    // All differences are counted, but only the first eight are listed.
                    if (shown++ < 8)
                        out << "(" << x << "," << y << ") is " << describe(g.at(x, y))
                            << ", expected " << describe(want.at(x, y)) << "\n";
                }
        if (count == 0)
            return "";
        out << count << " pixels differ";
    }
    out << "; answer kept at " << keepForInspection(name + ".gif", gif);
    return out.str();
}

void modelSPoint(PictureModel &m, int x, int y, int top, int bot, int left, int right) {
    // The black strokes cross the centre row and column, for example at (x, y - 1), so the red
    // ones must come last or the cross would be cut.
    m.vline(x - 1, top, bot, kBlack);
    m.vline(x + 1, top, bot, kBlack);
    m.hline(y - 1, left, right, kBlack);
    m.hline(y + 1, left, right, kBlack);
    m.vline(x, top, bot, kRed);
    m.hline(y, left, right, kRed);
}

void modelGMark(PictureModel &m, int x, int y) {
    // The arms reach three pixels each way: x = 10 covers 7 to 13.
    m.vline(x - 1, y - 3, y + 3, kBlack);
    m.vline(x + 1, y - 3, y + 3, kBlack);
    m.hline(y - 1, x - 3, x + 3, kBlack);
    m.hline(y + 1, x - 3, x + 3, kBlack);
    m.vline(x, y - 3, y + 3, kYellow);
    m.hline(y, x - 3, x + 3, kYellow);
}

void modelSRect(PictureModel &m, int x1, int y1, int x2, int y2) {
    // Red goes last because in a small rectangle the inner frame falls on it: with x1 = 5, x2 = 6
    // the inner one runs from 6 to 5, the red frame's own columns.
    m.rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, kBlack);
    m.rect(x1 - 1, y1 - 1, x2 + 1, y2 + 1, kBlack);
    m.rect(x1, y1, x2, y2, kRed);
}

void paintMarks(PictureModel &m, const std::vector<MarkShape> &marks, int top, int bot, int left,
                int right) {
    for (const MarkShape &s : marks) {
        if (s.kind == 'p')
            modelSPoint(m, s.x1, s.y1, top, bot, left, right);
        else if (s.kind == 'g')
            modelGMark(m, s.x1, s.y1);
        else
            modelSRect(m, s.x1, s.y1, s.x2, s.y2);
    }
}
