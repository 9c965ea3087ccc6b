#include "child_process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

void readPipes(int outFd, int errFd, std::string &out, std::string &err) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0 && poll(fds, 2, -1) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            } else {
                (k == 0 ? out : err).append(buf, size_t(n));
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0)
            close(f.fd);
}

ChildResult runInChild(const std::function<void()> &body, const std::string &stdinText) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        throw std::runtime_error("pipe failed");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        clearerr(stdin);
        body();
        fflush(nullptr);
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input is small (a request body); write it whole, then read both outputs. A child may end
    // without reading all of it (a refused request): that is its answer, not a failure of the
    // test, so a closed pipe must neither kill this process nor throw.
    signal(SIGPIPE, SIG_IGN);
    if (!stdinText.empty() && write(in[1], stdinText.data(), stdinText.size()) < 0 &&
        errno != EPIPE)
        throw std::runtime_error("write failed");
    close(in[1]);
    ChildResult r;
    readPipes(out[0], err[0], r.out, r.err);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

ChildResult runProgram(const char *path, const std::vector<std::string> &args) {
    return runInChild([&] {
        std::vector<char *> argv = {(char *)path};
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(path, argv.data());
        _exit(127);
    });
}
