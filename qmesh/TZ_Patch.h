// Heap helpers of the mesh library and its boolean type.
#pragma once

#include <stddef.h>

typedef enum { TZ_FALSE = 0, TZ_TRUE = 1 } TZ_BOOLEAN;
typedef TZ_BOOLEAN TZ_Boolean;

// Returns ptr to the heap; a null ptr is ignored.
void zel_free(void *ptr);

// A heap block of size bytes: a fresh one when ptr is null, else ptr reallocated (ptr must not be
// used afterwards). Null when the heap cannot supply it; the caller owns the block.
void *zel_realloc(void *ptr, size_t size);

// Difference of the first differing bytes of st1 and st2 (as unsigned characters, st1's minus
// st2's) within the first n bytes; 0 when they are all equal or n is 0.
int TZ_memcmp(const void *st1, const void *st2, size_t n);
