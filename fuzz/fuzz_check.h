// What the fuzzers share: a broken property aborts, which libFuzzer reports as a crash with the
// input that caused it, and inputs turned into the NUL-terminated texts the parsers read.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

// Aborts with the property that failed when cond is false.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);            \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// The input as a text: its bytes up to the first NUL, which is where every reader of a C string
// stops anyway.
inline std::string fuzzText(const unsigned char *data, size_t size) {
    std::string s((const char *)data, size);
    return s.substr(0, s.find('\0'));
}
