// The encoder's sample pictures, made from one seeded generator.
#include "gif_samples.h"

#include <random>

namespace {

// A palette picture of w x h with `colours` distinct palette entries, filled by pixel(x, y).
template <class F>
GdImage picture(int w, int h, int colours, bool interlace, int transparent, F pixel) {
    GdImage im(gdImageCreate(w, h));
    for (int k = 0; k < colours; ++k)
        gdImageColorAllocate(im.get(), (k * 37) & 255, (k * 101 + 13) & 255, 255 - k);
    if (transparent >= 0)
        gdImageColorTransparent(im.get(), transparent);
    gdImageInterlace(im.get(), interlace);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im->pixels[y][x] = (unsigned char)pixel(x, y);
    return im;
}

} // namespace

std::vector<GifSample> gifSamples() {
    std::mt19937 rng(20261224);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    std::vector<GifSample> s;
    auto add = [&](std::string name, GdImage im) { s.push_back({std::move(name), std::move(im)}); };

    // Every height from 1 to 9 (2 to 4 are where interlaced pass 2 and 3 rows run out), each row
    // a colour of its own so a misplaced row shows.
    for (int h = 1; h <= 9; ++h)
        for (int interlace = 0; interlace < 2; ++interlace)
            add("rows-4x" + std::to_string(h) + (interlace ? "-i" : ""),
                picture(4, h, 9, interlace, -1, [](int x, int y) { return (x + 2 * y) % 9; }));
    // Palette sizes around every power of two, with noise in all of them.
    for (int colours : {1, 2, 3, 4, 5, 8, 9, 16, 17, 64, 65, 128, 129, 256})
        add("noise-" + std::to_string(colours),
            picture(61, 47, colours, true, -1, [&](int, int) { return pick(colours); }));
    add("transparent", picture(33, 21, 5, true, 3, [&](int, int) { return pick(5); }));
    add("transparent-0", picture(7, 3, 2, true, 0, [](int x, int y) { return (x ^ y) & 1; }));
    // One colour throughout: a run longer than any the table holds at once.
    add("white-2000x40", picture(2000, 40, 9, true, -1, [](int, int) { return 0; }));
    add("column", picture(1, 300, 3, true, -1, [](int, int y) { return y % 97 == 0; }));
    // A map-like picture: white with sparse lines of a few colours.
    add("lines", picture(720, 90, 12, true, -1, [&](int x, int y) {
            return (x * 7 + y * 3) % 53 == 0 ? 1 + (x + y) % 11 : 0;
        }));
    // Noise that fills the table many times (256 colours), and rows that are noise or a run of
    // one colour at random, so the table fills anywhere, runs included.
    add("noise-big", picture(400, 300, 256, true, -1, [&](int, int) { return pick(256); }));
    std::vector<int> rowKind(600);
    for (int &k : rowKind)
        k = pick(3) == 0 ? -1 : pick(6);
    add("runs-and-noise", picture(997, 600, 6, false, -1, [&](int x, int y) {
            int k = rowKind[y];
            return k < 0 ? pick(6) : (x % 500 == 499 ? (k + 1) % 6 : k);
        }));
    return s;
}

std::string rgbaOf(gdImagePtr im) {
    std::string out;
    out.reserve((size_t)gdImageSX(im) * gdImageSY(im) * 4);
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x) {
            int c = gdImagePalettePixel(im, x, y);
            out += (char)gdImageRed(im, c);
            out += (char)gdImageGreen(im, c);
            out += (char)gdImageBlue(im, c);
            out += (char)(c == gdImageGetTransparent(im) ? 0 : 255);
        }
    return out;
}
