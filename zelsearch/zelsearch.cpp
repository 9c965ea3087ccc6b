// zelsearch: the granules of the catalogue inside a selection, as JSON, one CGI request per
// process.
#include "ZS_Search.h"

int main() {
    return ZS_Main();
}
