// zelglobe: marks on a prepared globe picture, one CGI request per process.
#include "QVM_Globe.h"

#include "QV.h"

int main() {
    if (QVM_Main() < 0)
        QV_Die(-1, "general failure");
    return 0;
}
