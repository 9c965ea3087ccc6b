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
    // With the three default colours, pixel (15, 12) gets (2 + 2) % 3 = 1, green. The list must
    // not be empty, since its size is the divisor.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            gdImageSetPixel(im.get(), x, y, index[size_t((x / 7 + y / 5) % int(index.size()))]);
    return im;
}

std::string gifBytes(gdImagePtr im) {
    int size = 0;
    void *data = gdImageGifPtr(im, &size);
    // Copied by length, as GIF data contains zero bytes; gd allocated the buffer, so gdFree
    // releases it.
    std::string bytes(static_cast<const char *>(data), size_t(size));
    gdFree(data);
    return bytes;
}

std::string gifClaiming(int w, int h) {
    // Low byte first, as GIF stores its sizes: 300 becomes 2C 01.
    auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le16(w) + le16(h);
    // The explicit lengths keep the zero bytes, at which a plain literal would end.
    gif += std::string("\x80\0\0", 3);           // a global table of two colours
    gif += std::string("\0\0\0\xFF\xFF\xFF", 6); // black, white
    gif += "," + le16(0) + le16(0) + le16(w) + le16(h) + '\0';
    gif += std::string("\x02\x02\x4C\x01\0;", 6); // one pixel of LZW data, then the end
    return gif;
}
