// zelworld, the world map CGI program: one request per process, answered with an interlaced GIF
// or the failure page.
#include "worldview.h"

int main() {
    return worldRequest(stdout);
}
