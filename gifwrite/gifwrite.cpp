// GIF encoding of palette pictures. The pixels go through a variable-width LZW coder in the
// picture's row order (all four interlace passes, each holding only the rows the picture has); the
// codes are packed least significant bit first into 255-byte sub-blocks of one buffer, sized in
// advance for the worst case. Maps are mostly long runs of one colour, so a string made of one
// colour repeated is extended over a whole run at once through a table of such strings per colour;
// every other string goes through a hash table of (prefix code, pixel) pairs. No state outlives a
// call.
#include "gifwrite.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int MAX_BITS = 12;
// Codes stop at 4094: at the next free code 4095 the coder starts a new table with a clear code,
// so no decoder ever holds a full table.
constexpr int LAST_FREE = 4095;
constexpr int HASH_SIZE = 8192; // a power of two, twice the codes a table can hold
constexpr int HASH_SHIFT = 32 - 13;
constexpr int COLOURS = 256;

struct Coder {
    // Output: the buffer, the write position, where the current sub-block's length byte sits and
    // how many bytes it holds so far; bits not yet written, least significant first.
    unsigned char *out;
    size_t len;
    size_t blockAt;
    int blockLen;
    uint64_t acc;
    int nacc;

    int rootBits; // the minimum code size written before the data
    int clear;    // the clear code; the end code follows it
    int next;     // the next free code
    int bits;     // the width of the next code written

    // (prefix << 8 | pixel) + 1 of each string in the table that is not one colour repeated, 0
    // for a free slot, and its code.
    uint32_t key[HASH_SIZE];
    uint16_t code[HASH_SIZE];
    // The strings made of one before them and the background colour (the picture's first pixel),
    // which most strings of a map end in: denseChild[code] is the code of the string code
    // followed by that colour, 0 when the table has none. They bypass the hash table.
    int background;
    uint16_t denseChild[LAST_FREE + 1];
    // Strings of one colour c repeated: runCode[c][n] is the code of c repeated n times, for n
    // from 1 to runMax[c] (always every length in between, since each is made from the one before).
    int runMax[COLOURS];
    uint16_t (*runCode)[LAST_FREE + 1];
};

void putByte(Coder &c, unsigned char b) {
    if (c.blockLen == 255) {
        c.out[c.blockAt] = 255;
        c.blockAt = c.len++;
        c.blockLen = 0;
    }
    c.out[c.len++] = b;
    c.blockLen++;
}

// Writes code at the current width; then, as every GIF decoder does one code later, widens the
// codes when the next free code no longer fits.
void emit(Coder &c, int code) {
    c.acc |= (uint64_t)code << c.nacc;
    c.nacc += c.bits;
    while (c.nacc >= 8) {
        putByte(c, (unsigned char)c.acc);
        c.acc >>= 8;
        c.nacc -= 8;
    }
    if (c.next == (1 << c.bits) && c.bits < MAX_BITS)
        c.bits++;
}

void resetTable(Coder &c) {
    memset(c.key, 0, sizeof c.key);
    memset(c.denseChild, 0, sizeof c.denseChild);
    for (int k = 0; k < COLOURS; ++k) {
        c.runMax[k] = 1;
        c.runCode[k][1] = (uint16_t)k;
    }
    c.next = c.clear + 2;
    c.bits = c.rootBits + 1;
}

// After a string's code was written: the table takes the string extended by its next pixel, or,
// when the table is full, the clear code starts a new one. Returns false for the clear.
bool makeRoom(Coder &c) {
    if (c.next < LAST_FREE)
        return true;
    emit(c, c.clear);
    resetTable(c);
    return false;
}

unsigned hashOf(uint32_t key) {
    return (key * 2654435761u) >> HASH_SHIFT;
}

// The slot of key: where it is, or the free slot where it belongs.
unsigned slotOf(const Coder &c, uint32_t key) {
    unsigned h = hashOf(key);
    while (c.key[h] != 0 && c.key[h] != key)
        h = (h + 1) & (HASH_SIZE - 1);
    return h;
}

// How many of the n bytes from p equal v.
int sameBytes(const unsigned char *p, int n, unsigned char v) {
    const uint64_t all = 0x0101010101010101ull * v;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        memcpy(&w, p + k, 8);
        if (w != all)
            return k + __builtin_ctzll(w ^ all) / 8;
    }
    while (k < n && p[k] == v)
        ++k;
    return k;
}

// The string being matched: its code, and when it is one colour repeated, that colour and the
// repeat count (0 for any other string).
struct Match {
    int code;
    int colour;
    int run;
};

// The run string colour^run followed by more pixels of that colour, total in all: writes the
// longest run strings the table holds as long as the run is longer, each making the next length,
// and leaves the rest of the run as the string being matched.
void extendRun(Coder &c, Match &m, int total) {
    int colour = m.colour;
    while (total > c.runMax[colour]) {
        int have = c.runMax[colour];
        emit(c, c.runCode[colour][have]);
        if (makeRoom(c)) {
            c.runCode[colour][have + 1] = (uint16_t)c.next++;
            c.runMax[colour] = have + 1;
        }
        total -= have;
    }
    m.run = total;
    m.code = c.runCode[colour][total];
}

// Codes one row of n pixels, continuing the string m from the rows before.
void codeRow(Coder &c, Match &m, const unsigned char *px, int n) {
    int x = 0;
    if (m.code < 0) {
        m = Match{px[0], px[0], 1};
        x = 1;
    }
    while (x < n) {
        if (m.run > 0) {
            int same = sameBytes(px + x, n - x, (unsigned char)m.colour);
            if (same > 0) {
                extendRun(c, m, m.run + same);
                x += same;
                if (x == n)
                    return;
            }
        }
        int p = px[x++];
        if (p == c.background) {
            if (int k = c.denseChild[m.code]) {
                m = Match{k, 0, 0};
                continue;
            }
            emit(c, m.code);
            if (makeRoom(c))
                c.denseChild[m.code] = (uint16_t)c.next++;
            m = Match{p, p, 1};
            continue;
        }
        uint32_t key = ((uint32_t)m.code << 8 | (uint32_t)p) + 1;
        unsigned h = slotOf(c, key);
        if (c.key[h] == key) {
            m = Match{c.code[h], 0, 0};
            continue;
        }
        emit(c, m.code);
        if (makeRoom(c)) {
            c.key[h] = key;
            c.code[h] = (uint16_t)c.next++;
        }
        m = Match{p, p, 1};
    }
}

int bitsFor(int colours) {
    int b = 1;
    while ((1 << b) < colours && b < 8)
        ++b;
    return b;
}

void put16(unsigned char *p, int v) {
    p[0] = (unsigned char)(v & 0xff);
    p[1] = (unsigned char)(v >> 8 & 0xff);
}

} // namespace

unsigned char *gifEncode(gdImagePtr im, size_t *size) {
    *size = 0;
    const int w = gdImageSX(im), h = gdImageSY(im);
    // The screen and the image hold each side in 16 bits.
    if (gdImageTrueColor(im) || w > 65535 || h > 65535)
        return nullptr;
    const int bpp = bitsFor(im->colorsTotal);
    const int entries = 1 << bpp;
    const bool transparent = im->transparent >= 0;

    // At most one code per pixel, a clear code for every 4000 or so, the first clear and the end,
    // each of at most 12 bits; a length byte per 255 data bytes.
    size_t pixels = (size_t)w * (size_t)h;
    size_t codes = pixels + pixels / 1024 + 4;
    size_t data = codes * MAX_BITS / 8 + 2;
    size_t cap = 13 + 3 * (size_t)entries + 8 + 10 + 1 + data + data / 255 + 2 + 2;

    Coder *c = (Coder *)malloc(sizeof(Coder));
    unsigned char *out = (unsigned char *)malloc(cap);
    uint16_t(*runCode)[LAST_FREE + 1] =
        (uint16_t(*)[LAST_FREE + 1]) malloc(sizeof(uint16_t) * COLOURS * (LAST_FREE + 1));
    if (!c || !out || !runCode) {
        free(c);
        free(out);
        free(runCode);
        return nullptr;
    }

    size_t n = 0;
    memcpy(out, transparent ? "GIF89a" : "GIF87a", 6);
    put16(out + 6, w);
    put16(out + 8, h);
    out[10] = (unsigned char)(0x80 | (bpp - 1) << 4 | (bpp - 1));
    out[11] = 0; // background colour
    out[12] = 0; // no aspect ratio
    n = 13;
    for (int k = 0; k < entries; ++k, n += 3) {
        bool used = k < im->colorsTotal;
        out[n] = (unsigned char)(used ? im->red[k] : 0);
        out[n + 1] = (unsigned char)(used ? im->green[k] : 0);
        out[n + 2] = (unsigned char)(used ? im->blue[k] : 0);
    }
    if (transparent) {
        const unsigned char gce[8] = {0x21, 0xf9, 4, 1, 0, 0, (unsigned char)im->transparent, 0};
        memcpy(out + n, gce, 8);
        n += 8;
    }
    out[n] = 0x2c;
    put16(out + n + 1, 0);
    put16(out + n + 3, 0);
    put16(out + n + 5, w);
    put16(out + n + 7, h);
    out[n + 9] = im->interlace ? 0x40 : 0;
    n += 10;

    c->rootBits = bpp < 2 ? 2 : bpp;
    out[n++] = (unsigned char)c->rootBits;
    c->out = out;
    c->blockAt = n;
    c->len = n + 1;
    c->blockLen = 0;
    c->acc = 0;
    c->nacc = 0;
    c->clear = 1 << c->rootBits;
    c->runCode = runCode;
    c->background = w > 0 && h > 0 ? im->pixels[0][0] : 0;
    resetTable(*c);
    c->bits = c->rootBits + 1;
    emit(*c, c->clear);

    // Interlaced order: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    Match m{-1, 0, 0};
    for (int pass = 0; pass < (im->interlace ? 4 : 1); ++pass)
        for (int y = im->interlace ? first[pass] : 0; y < h; y += im->interlace ? step[pass] : 1)
            codeRow(*c, m, im->pixels[y], w);
    if (m.code >= 0)
        emit(*c, m.code);
    emit(*c, c->clear + 1);
    if (c->nacc > 0)
        putByte(*c, (unsigned char)c->acc);
    out[c->blockAt] = (unsigned char)c->blockLen;
    n = c->len;
    if (c->blockLen > 0)
        out[n++] = 0; // the terminating empty sub-block
    out[n++] = 0x3b;
    free(runCode);
    free(c);
    *size = n;
    return out;
}

int gifWrite(gdImagePtr im, FILE *out) {
    size_t size;
    unsigned char *gif = gifEncode(im, &size);
    if (!gif)
        return -1;
    size_t put = fwrite(gif, 1, size, out);
    free(gif);
    return put == size ? 0 : -1;
}
