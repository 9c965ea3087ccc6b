// CRC-32C (the Castagnoli polynomial, reflected, as iSCSI and ext4 use it): the check that every
// stored list, shape group and block of covers of a catalogue ends with. It finds every damage of
// up to three bits and every burst up to 32 bits long, and any other damage but once in 2^32.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The CRC-32C of len bytes at data, continued from crc (0 to begin: catChecksum(0, "123456789",
// 9) is 0xE3069283), with the processor's CRC instruction where it has one.
uint32_t catChecksum(uint32_t crc, const void *data, size_t len);

// The same computed a byte at a time from a table, for processors without the instruction.
uint32_t catChecksumPortable(uint32_t crc, const void *data, size_t len);
