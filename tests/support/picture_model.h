// The picture a test expects, pixel by pixel, painted with axis-parallel strokes only, and its
// comparison with a decoded answer. A pixel is either a colour or "clear" (the transparent index).
#pragma once

#include "gif_check.h"

#include <string>
#include <vector>

struct ModelPixel {
    Rgb rgb{0, 0, 0};
    bool clear = false;
    bool operator==(const ModelPixel &o) const {
        return clear == o.clear && (clear || rgb == o.rgb);
    }
};

class PictureModel {
  public:
    PictureModel(int w, int h);
    // The model of a decoded picture: each pixel's colour, or clear at its transparent index.
    static PictureModel of(gdImagePtr im);

    int width() const { return w_; }
    int height() const { return h_; }
    ModelPixel at(int x, int y) const { return px_[size_t(y * w_ + x)]; }
    // Painting clips at the picture's edges.
    void set(int x, int y, ModelPixel p);
    void set(int x, int y, Rgb c) { set(x, y, ModelPixel{c, false}); }
    void hline(int y, int x1, int x2, Rgb c);
    void vline(int x, int y1, int y2, Rgb c);
    // The four edges of the rectangle spanned by two corners.
    void rect(int x1, int y1, int x2, int y2, Rgb c);
    // Copies src's pixels (x, y) to (x + dx, y + dy) where both lie inside.
    void paste(const PictureModel &src, int dx, int dy);

  private:
    int w_, h_;
    std::vector<ModelPixel> px_;
};

// "" when got has the model's size and pixels; otherwise the first differences, and the path of
// the answer kept for inspection under the given name.
std::string comparePicture(const PictureModel &want, const std::string &gif,
                           const std::string &name);

// The mark colours.
inline const Rgb kBlack{0, 0, 0}, kRed{255, 102, 102}, kGrey{192, 192, 192}, kYellow{255, 255, 0};

// The three mark shapes at picture positions, with the map area's edges for the selection point.
void modelSPoint(PictureModel &m, int x, int y, int top, int bot, int left, int right);
void modelGMark(PictureModel &m, int x, int y);
void modelSRect(PictureModel &m, int x1, int y1, int x2, int y2);

// One mark at picture positions: a selection point or granule mark at (x1, y1), or a selection
// rectangle between (x1, y1) and (x2, y2).
struct MarkShape {
    char kind; // 'p' selection point, 'g' granule mark, 'r' selection rectangle
    int x1, y1, x2 = 0, y2 = 0;
};

// Paints the marks in order, selection points spanning the given map area.
void paintMarks(PictureModel &m, const std::vector<MarkShape> &marks, int top, int bot, int left,
                int right);
