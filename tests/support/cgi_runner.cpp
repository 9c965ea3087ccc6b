// Starts a CGI program with fork/exec, feeding its body from a file and reading its answer from
// pipes, with nothing of the test process's environment leaking in.
#include "cgi_runner.h"

#include "child_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// Builds a throwaway installation tree, fills it with a setup file and data, and runs one program
// against it as a single request. A TempRoot owns the tree, and the helpers derive their paths
// from its root, so it must outlive each run that uses it. The request builders supply an explicit
// environment, to which runCgi adds the root's path. The answer comes back as captured output,
// split at the first empty line, with an exit status.
TempRoot::TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "zelroot-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    for (const char *d : {"cgi-bin", "lib/conf", "docs/pics", "tmp", "data"})
        fs::create_directories(root_ + "/" + d);
}

TempRoot::~TempRoot() {
    // With an error code passed in, a failed removal is ignored; an exception leaving a destructor
    // would end the test process.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempRoot::writeFile(const std::string &rel, const std::string &bytes) const {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

void TempRoot::writeSetup(const std::string &text) const {
    writeFile("lib/conf/SETUP.dat", text);
}

void TempRoot::writeStandardSetup(const std::string &extra) const {
    writeSetup("TopDir " + root_ + "\nTmpDir " + at("tmp") + "\nDocsDir " + at("docs") +
               "\nLibDir " + at("lib") + "\nCgiDir " + at("cgi-bin") + "\nVornaDataDir " +
               at("data") + "\nMorePaths /usr/bin:/bin\n" + extra);
}

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

CgiRequest getRequest(const std::string &query) {
    CgiRequest r;
    r.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}, {"PATH", "/usr/bin:/bin"}};
    return r;
}

CgiRequest postRequest(const std::string &body) {
    CgiRequest r;
    r.env = {{"REQUEST_METHOD", "POST"},
             {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
             {"CONTENT_LENGTH", std::to_string(body.size())},
             {"PATH", "/usr/bin:/bin"}};
    r.body = body;
    return r;
}

CgiAnswer runCgi(const std::string &program, const TempRoot &root, const CgiRequest &req) {
    CgiAnswer a;
    std::string bodyPath = root.at("tmp/.request-body");
    {
        // The inner scope closes the stream, so the whole body is on disk before the child opens
        // it.
        std::ofstream f(bodyPath, std::ios::binary);
        f << req.body;
    }
    std::vector<std::string> envText;
    envText.push_back("QV_INSTALL_ROOT=" + root.path());
    for (auto &[k, v] : req.env)
        envText.push_back(k + "=" + v);
    // Pointers are taken only once envText is complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<char *> envp;
    for (auto &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = req.cwd.empty() ? root.at("cgi-bin") : req.cwd;

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) || pipe(errPipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(req.stdinPath.empty() ? bodyPath.c_str() : req.stdinPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // The body file is already open here, but a relative program path would be resolved
        // against the new directory.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or readPipes would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // Draining comes before waitpid, because a child blocked on a full pipe would never exit.
    readPipes(outPipe[0], errPipe[0], a.out, a.err);
    int st = 0;
    waitpid(pid, &st, 0);
    // Exit code 3 stays 3, while death by signal 9 gives 128 + 9 = 137. A failed chdir shows as
    // 126 and a failed execve as 127.
    a.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    unlink(bodyPath.c_str());

    // For "A: b\n\nhi" blank is 4, so the header takes 6 characters, both newlines included, and
    // the body is "hi".
    size_t blank = a.out.find("\n\n");
    if (blank != std::string::npos) {
        a.header = a.out.substr(0, blank + 2);
        a.body = a.out.substr(blank + 2);
    } else {
        a.header = a.out;
    }
    return a;
}

std::string failurePage(const std::string &reason, const std::string &lowLevel,
                        const std::string &cgiDir, const std::string &docsDir,
                        const std::string &libDir, const std::string &tmpDir) {
    return "Status: 500 Failed.\nContent-type: text/plain\n\nQV_Cgi failure.\n\n"
           "Dying gasp:      " +
           reason + "\nLow-level error: " + lowLevel +
           "\n\n"
           "QV_CGI_DIR  = " +
           cgiDir + "\nQV_DOCS_DIR = " + docsDir + "\nQV_LIB_DIR  = " + libDir +
           "\nQV_TMP_DIR  = " + tmpDir + "\n";
}
