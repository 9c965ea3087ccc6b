// The parenthesised trixel reader sq_trparse. An input is a text (up to its first NUL). Every
// trixel it delivers, however wild its fields, must go through the name operations: the text
// form within its buffer, the current name, corners that are numbers. A proper name (face 1..20,
// path of '1' to '4' as long as its len) must also read back from its own text form, keep its
// number through sq_tr2n and sq_n2tr, and, down to depth 17, locate back from its centre.
#include "sqtLocation.h"

#include "sqtInit.h"
#include "fuzz_check.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The trixels the reader delivered during one sq_trparse.
std::vector<Sqt_Trixel> gRead;

void collect(Sqt_Trixel *tra, char *, int) {
    gRead.push_back(*tra);
    Sqt_Trixel current;
    sq_currentlex(&current);
    FUZZ_CHECK(current.len >= 0 && current.len <= 31 &&
               (size_t)current.len == strlen(current.string));
}

bool properName(const Sqt_Trixel &t) {
    if (t.inum < 1 || t.inum > 20 || t.len < 0 || t.len > 31 || strlen(t.string) != (size_t)t.len)
        return false;
    for (int i = 0; i < t.len; ++i)
        if (t.string[i] < '1' || t.string[i] > '4')
            return false;
    return true;
}

void checkTrixel(Sqt_Trixel t) {
    bool proper = properName(t);
    std::unique_ptr<char[]> text(new char[SQ_TR2ASCII_SIZE]);
    sq_tr2ascii(&t, text.get());
    FUZZ_CHECK(strlen(text.get()) < SQ_TR2ASCII_SIZE);
    sq_xyz(&t);
    for (auto &corner : t.corners)
        for (double c : corner)
            FUZZ_CHECK(isfinite(c));
    if (!proper)
        return;

    gRead.clear();
    sq_trparse(text.get());
    FUZZ_CHECK(gRead.size() == 1 && sq_equal(&gRead[0], &t));

    if (t.len <= 29) {
        Sqt_Trixel back;
        sq_n2tr(&back, sq_tr2n(&t));
        FUZZ_CHECK(sq_equal(&back, &t));
    }
    if (t.len <= 17) {
        Sqt_Trixel located;
        memcpy(located.center, t.center, sizeof located.center);
        sq_tra(&located, t.len);
        FUZZ_CHECK(sq_equal(&located, &t));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sqt_icosinit();
    tr_action(collect);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzzText(data, size);
    gRead.clear();
    sq_trparse(text.c_str());
    std::vector<Sqt_Trixel> read = gRead;
    for (const Sqt_Trixel &t : read)
        checkTrixel(t);
    return 0;
}
