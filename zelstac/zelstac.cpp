// zelstac: the granule catalogue as a STAC API, one CGI request per process.
#include "ZT_Answer.h"

int main() {
    return ZT_Main();
}
