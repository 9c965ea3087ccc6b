// The GSHHG files the data tests read: their folder and whether a resolution is installed.
#include "gshhg_files.h"

#include <unistd.h>

#include <string>

const char *const GSHHG_DIR = "/usr/share/gmt-gshhg";

bool haveGshhg(char res) {
    for (const char *kind : {"GSHHS", "border", "river"}) {
        std::string p = std::string(GSHHG_DIR) + "/binned_" + kind + "_" + res + ".nc";
        if (access(p.c_str(), R_OK) != 0)
            return false;
    }
    return true;
}
