// Trixel records from names and back, for the mesh tests' tables and messages.
#pragma once

#include "sqtLocation.h"
#include "sqtTypes.h"

#include <string.h>

#include <random>
#include <string>
#include <vector>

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

// Every trixel of depth level, in offset order.
inline std::vector<Sqt_Trixel> allOfDepth(int level) {
    std::vector<Sqt_Trixel> v(20u << (2 * level));
    for (size_t off = 0; off < v.size(); ++off)
        sq_off2tr((long)off, level, &v[off]);
    return v;
}

// A random name of len digits on a random base face.
inline Sqt_Trixel randomName(std::mt19937 &rng, int len) {
    std::string path;
    for (int i = 0; i < len; ++i)
        path += char('1' + rng() % 4);
    return named(1 + int(rng() % 20), path);
}
