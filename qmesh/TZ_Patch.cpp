// Heap helpers: release that ignores null, reallocation that starts from null, and a byte
// comparison that orders bytes as unsigned characters. No state.
#include "TZ_Patch.h"

#include <stdlib.h>

void zel_free(void *ptr) {
    if (ptr != nullptr)
        free(ptr);
}

void *zel_realloc(void *ptr, size_t size) {
    if (ptr == nullptr)
        return malloc(size);
    return realloc(ptr, size);
}

int TZ_memcmp(const void *st1, const void *st2, size_t n) {
    const unsigned char *a = (const unsigned char *)st1;
    const unsigned char *b = (const unsigned char *)st2;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] - b[i];
    return 0;
}
