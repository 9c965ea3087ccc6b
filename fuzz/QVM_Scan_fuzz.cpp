// Number reading for overlay directives. An input is one byte choosing how many numbers to ask
// for (1 to 8) and the text (up to its first NUL). QVM_ScanDoubles must report how many numbers it
// stored, store only finite ones and nothing past them; QVM_ScanInt must leave its result alone
// when it reads nothing and otherwise give the decimal value of the text.
#include "QVM_Scan.h"

#include "fuzz_check.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    int n = 1 + data[0] % 8;
    std::string text = fuzzText(data + 1, size - 1);

    // A marker no reading can produce: a NaN, which the reader never stores.
    const double untouched = nan("1");
    std::unique_ptr<double[]> out(new double[n]);
    for (int k = 0; k < n; ++k)
        out[k] = untouched;
    int got = QVM_ScanDoubles(text.c_str(), out.get(), n);
    FUZZ_CHECK(got >= 0 && got <= n);
    for (int k = 0; k < n; ++k)
        FUZZ_CHECK(k < got ? isfinite(out[k]) : isnan(out[k]));
    if (got > 0)
        FUZZ_CHECK(out[0] == strtod(text.c_str(), nullptr));

    int value = 12345;
    int read = QVM_ScanInt(text.c_str(), &value);
    FUZZ_CHECK(read == 0 || read == 1);
    if (read)
        FUZZ_CHECK(value == strtoll(text.c_str(), nullptr, 10));
    else
        FUZZ_CHECK(value == 12345);
    return 0;
}
