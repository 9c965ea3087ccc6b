// The compact trixel form and the coordinate-list reader. An input is a text (up to its first NUL)
// given to both. sqtInput must always leave a usable name that sqtOutput writes within its 35
// characters and that reads back unflagged; sqtPath must count what it later stores, give the same
// verdict both times and never store more pairs than it is given room for.
#include "sqtInOut.h"

#include "sqtLocation.h"
#include "fuzz_check.h"

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

void checkName(const Sqt_Trixel &t) {
    FUZZ_CHECK(t.inum >= 1 && t.inum <= 20);
    FUZZ_CHECK(t.len >= 0 && t.len <= 31 && t.string[t.len] == '\0');
    for (int i = 0; i < t.len; ++i)
        FUZZ_CHECK(t.string[i] >= '1' && t.string[i] <= '4');
}

void checkCompact(const std::string &text) {
    Sqt_Trixel t;
    int flags = sqtInput(text.c_str(), &t);
    FUZZ_CHECK((flags & ~15) == 0);
    checkName(t);
    // Exactly the room the header promises, so a longer text is a heap overflow.
    std::unique_ptr<char[]> out(new char[35]);
    sqtOutput(&t, out.get());
    Sqt_Trixel back;
    FUZZ_CHECK(sqtInput(out.get(), &back) == 0);
    FUZZ_CHECK(sq_equal(&t, &back));
}

// Stores with room for `room` pairs in arrays of exactly that size.
int storePairs(const std::string &text, int room) {
    std::unique_ptr<double[]> lats(new double[room]), lons(new double[room]);
    int count = room;
    int rc = sqtPath(text.c_str(), lats.get(), lons.get(), &count);
    FUZZ_CHECK(count == room);
    return rc;
}

void checkPath(const std::string &text) {
    int count = 0;
    int rc = sqtPath(text.c_str(), nullptr, nullptr, &count);
    FUZZ_CHECK(rc == 0 || rc == SQT_PATH_BAD);
    FUZZ_CHECK(count >= 0 && count <= (int)text.size());
    if (count == 0)
        return;
    FUZZ_CHECK(storePairs(text, count) == rc);
    if (count > 1)
        FUZZ_CHECK(storePairs(text, count - 1) == rc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzzText(data, size);
    checkCompact(text);
    checkPath(text);
    return 0;
}
