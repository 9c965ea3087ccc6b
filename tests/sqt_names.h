// Trixel records from names and back, for the mesh tests' tables and messages.
#pragma once

#include "sqtTypes.h"

#include <string.h>

#include <string>

// A record naming base face inum (1 to 20) and path (digits '1' to '4'); corners and centre 0.
inline Sqt_Trixel named(int inum, const std::string &path) {
    Sqt_Trixel t;
    memset(&t, 0, sizeof t);
    t.inum = (mi_smallint)inum;
    t.len = (mi_smallint)path.size();
    memcpy(t.string, path.c_str(), path.size() + 1);
    return t;
}

// "inum:path", as the tables and failure messages show a trixel.
inline std::string nameOf(const Sqt_Trixel &t) {
    return std::to_string(t.inum) + ":" + std::string(t.string, t.len);
}
