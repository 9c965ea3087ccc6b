// The setup file reader. An input is a whole SETUP.dat in a temporary installation root named by
// QV_INSTALL_ROOT. After reading, the name of every line is looked up and compared with a plain
// reading of the format: "name value" split at the first space, comments, empty lines, lines
// without a space, names over 63 and lines over 2046 characters skipped, the last line winning,
// and TmpDir defaulting to TopDir + "/tmp". Inputs with a NUL are only read, not compared.
#include "QV.h"
#include "cgi_runner.h"
#include "fuzz_check.h"

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The root for the whole run, removed when the fuzzer exits normally.
TempRoot *gRoot = nullptr;

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gRoot = new TempRoot;
    setenv("QV_INSTALL_ROOT", gRoot->path().c_str(), 1);
    atexit([] { delete gRoot; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    gRoot->writeSetup(text);
    QV_Reset();
    FUZZ_CHECK(QV_ParseConfig() == 0);
    FUZZ_CHECK(*QV_Var("TmpDir") != '\0');
    if (text.find('\0') != std::string::npos)
        return 0;

    std::map<std::string, std::string> model;
    std::vector<std::string> names;
    for (const std::string &line : linesOf(text)) {
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        names.push_back(line.substr(0, space));
        if (line.size() > 2046 || line[0] == '#' || space > 63)
            continue;
        model[names.back()] = line.substr(space + 1);
    }
    if (model["TmpDir"].empty())
        model["TmpDir"] = model["TopDir"] + "/tmp";
    names.push_back("TmpDir");
    for (const std::string &name : names) {
        auto it = model.find(name);
        FUZZ_CHECK(QV_Var(name.c_str()) == (it == model.end() ? "" : it->second));
    }
    return 0;
}
