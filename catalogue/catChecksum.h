// The check of stored bytes, built on CRC-32C (the Castagnoli polynomial, reflected, as iSCSI and
// ext4 use it): every stored list, shape and granule cover of a catalogue has one. Bytes shorter
// than CAT_CHECK_SPLIT get their CRC-32C; longer ones are taken as three parts, whose CRC-32Cs are
// worked out side by side (three times as fast where each step waits on the last), the first
// continuing from the given check, then joined as the CRC-32C of the second and third (4 bytes
// each, little-endian) continuing from the first's. Either way every damage of up to three bits
// and every burst up to 32 bits long within one part is found, and any other damage but once in
// 2^32.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The length from which bytes are checked in three parts: the first two of (len / 3) rounded
// down to a multiple of 8 bytes each, the third the rest.
enum { CAT_CHECK_SPLIT = 768 };

// The check of len bytes at data, continued from crc (0 to begin: catChecksum(0, "123456789", 9)
// is 0xE3069283), with the processor's CRC instruction where it has one.
uint32_t catChecksum(uint32_t crc, const void *data, size_t len);

// The same computed a byte at a time from a table, for processors without the instruction.
uint32_t catChecksumPortable(uint32_t crc, const void *data, size_t len);
