// Base-picture fixtures for the overlay tests.
#include "base_picture.h"

std::vector<Rgb> defaultBaseColours() {
    return {{0, 0, 128}, {0, 128, 0}, {250, 250, 240}};
}

GdImage makeBasePicture(int w, int h, const std::vector<Rgb> &colours) {
    GdImage im(gdImageCreate(w, h));
    std::vector<int> index;
    for (const Rgb &c : colours)
        index.push_back(gdImageColorAllocate(im.get(), c.r, c.g, c.b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            gdImageSetPixel(im.get(), x, y, index[size_t((x / 7 + y / 5) % int(index.size()))]);
    return im;
}

std::string gifBytes(gdImagePtr im) {
    int size = 0;
    void *data = gdImageGifPtr(im, &size);
    std::string bytes(static_cast<const char *>(data), size_t(size));
    gdFree(data);
    return bytes;
}
