// Runs a piece of the test process in a forked child, so that code which ends the process (the
// fatal exit, the failure page) can be checked for what it writes and how it exits.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1; // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

// Reads two pipes of a child to their ends at once (so neither can fill and stall the child),
// appending to out and err; closes both descriptors.
void readPipes(int outFd, int errFd, std::string &out, std::string &err);

// Runs body in a child with standard input from stdinText; the child exits with 0 if body
// returns.
ChildResult runInChild(const std::function<void()> &body, const std::string &stdinText = "");

// Runs the program at path with args (argv[0] is the path) in a child; status 127 when it cannot
// be started.
ChildResult runProgram(const char *path, const std::vector<std::string> &args);
