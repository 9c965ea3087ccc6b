// zelflat: marks on a prepared flat world picture inside labelled axes, one CGI request per
// process.
#include "QVM_Flat.h"

#include "QV.h"

int main() {
    if (QVM_Main() < 0)
        QV_Die(-1, "general failure");
    return 0;
}
