// gifwrite_samples DIR: writes each encoder sample picture as DIR/NAME.gif, encoded by gifEncode,
// with DIR/NAME.rgba, its colours (4 bytes a pixel, alpha 0 where transparent), and DIR/list.txt,
// one "NAME WIDTH HEIGHT" line per picture, for the test that decodes them in Chromium.
#include "gif_samples.h"
#include "gifwrite.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gifwrite_samples DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::ofstream list(dir + "/list.txt");
    for (const GifSample &s : gifSamples()) {
        size_t size = 0;
        unsigned char *gif = gifEncode(s.im.get(), &size);
        if (!gif)
            return 1;
        std::ofstream(dir + "/" + s.name + ".gif", std::ios::binary)
            .write(reinterpret_cast<const char *>(gif), (std::streamsize)size);
        free(gif);
        std::ofstream(dir + "/" + s.name + ".rgba", std::ios::binary) << rgbaOf(s.im.get());
        list << s.name << " " << gdImageSX(s.im.get()) << " " << gdImageSY(s.im.get()) << "\n";
    }
    return list.good() ? 0 : 1;
}
