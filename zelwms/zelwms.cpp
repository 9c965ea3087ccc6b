// zelwms: the world map and the granules as an OGC Web Map Service 1.3.0, one CGI request per
// process.
#include "ZW_Service.h"

int main() {
    return ZW_Main();
}
