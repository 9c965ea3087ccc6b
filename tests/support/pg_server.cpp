// The server is the script's, so tests and the load checks written in other languages start it
// the same way.
#include "pg_server.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

// Runs pgtemp.sh, found beside this source file through __FILE__, to start a server in a new
// folder and later stop it. The constructor keeps the script's output as dsn_ on exit status 0 and
// as error_ otherwise; the destructor stops a server only if dsn_ is set.
static std::string script() {
    return std::filesystem::path(__FILE__).parent_path().string() + "/pgtemp.sh";
}

TempPostgres::TempPostgres() {
    char tmpl[] = "/tmp/zelpg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = tmpl;
    std::string cmd = script() + " start " + dir_ + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = p ? pclose(p) : -1;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (status == 0)
        dsn_ = out;
    else
        error_ = out;
}

TempPostgres::~TempPostgres() {
    if (!dsn_.empty()) {
        std::string cmd = script() + " stop " + dir_ + " >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "TempPostgres: the server in %s did not stop\n", dir_.c_str());
    }
    // The folder is removed after a failed start too, and only after the stop command, which works
    // on it.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}
