// Draws the comparison scene with libgd alone (this program does not link the blending writer)
// and writes its dump to standard output, as the reference for plain-mode drawing.
#include "gd_scene.h"

#include <stdio.h>

int main() {
    gdImagePtr im = drawGdScene();
    std::string d = dumpPicture(im);
    gdImageDestroy(im);
    return fwrite(d.data(), 1, d.size(), stdout) == d.size() ? 0 : 1;
}
