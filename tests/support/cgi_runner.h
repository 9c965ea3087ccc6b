// Runs a built CGI program the way a web server does: a fresh installation root, an explicit
// environment, the request body on standard input, the answer and exit status captured.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A temporary installation root ROOT with ROOT/cgi-bin, ROOT/lib/conf, ROOT/docs/pics and ROOT/tmp.
// Removed with everything in it when the object goes.
class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return root_; }
    // ROOT/<rel>
    std::string at(const std::string &rel) const { return root_ + "/" + rel; }
    // Writes ROOT/lib/conf/SETUP.dat with the given text.
    void writeSetup(const std::string &text) const;
    // A setup file naming every setting the library reads, as an installation's does: ROOT's own
    // directories (TopDir, TmpDir, DocsDir, LibDir, CgiDir, VornaDataDir) and MorePaths,
    // followed by extra lines.
    void writeStandardSetup(const std::string &extra = "") const;
    // Writes a file under ROOT, making its directories.
    void writeFile(const std::string &rel, const std::string &bytes) const;

  private:
    std::string root_;
};

// The whole file's bytes; empty when it cannot be read.
std::string readFile(const std::string &path);

struct CgiRequest {
    std::vector<std::pair<std::string, std::string>> env; // the whole environment but the root
    std::string body;                                     // standard input
    std::string stdinPath; // when set, standard input is this file instead (say /dev/zero)
    std::string cwd;       // working directory; "" = ROOT/cgi-bin
};

struct CgiAnswer {
    int status = -1;    // exit status, or 128 + signal when killed by one
    std::string out;    // everything written to standard output
    std::string err;    // standard error
    std::string header; // out up to and including the first empty line
    std::string body;   // out after the first empty line
};

// Runs program under root with req; QV_INSTALL_ROOT is set to the root's path.
CgiAnswer runCgi(const std::string &program, const TempRoot &root, const CgiRequest &req);

// A GET request's environment for the given query string.
CgiRequest getRequest(const std::string &query);
// A url-encoded POST request with the given body (CONTENT_LENGTH is its length).
CgiRequest postRequest(const std::string &body);

// The failure page that a program writes for reason, low-level error and directory settings.
std::string failurePage(const std::string &reason, const std::string &lowLevel,
                        const std::string &cgiDir = "", const std::string &docsDir = "",
                        const std::string &libDir = "", const std::string &tmpDir = "");
