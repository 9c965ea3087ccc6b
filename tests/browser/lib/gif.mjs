// Structure of a GIF answer: its size, palette and whether it is complete (every block present
// up to the trailer), without decoding pixels.

export function readGif(buf) {
    const fail = (why) => ({ ok: false, why });
    if (buf.length < 13) return fail('shorter than a GIF header');
    const sig = buf.toString('latin1', 0, 6);
    if (sig !== 'GIF87a' && sig !== 'GIF89a')
        return fail(`no GIF signature: ${JSON.stringify(sig)}`);
    const width = buf.readUInt16LE(6);
    const height = buf.readUInt16LE(8);
    const flags = buf[10];
    let at = 13;
    let palette = [];
    if (flags & 0x80) {
        const n = 2 << (flags & 7);
        if (at + 3 * n > buf.length) return fail('palette cut short');
        for (let i = 0; i < n; i++)
            palette.push([buf[at + 3 * i], buf[at + 3 * i + 1], buf[at + 3 * i + 2]]);
        at += 3 * n;
    }
    let images = 0;
    let interlaced = false;
    const subBlocks = () => {
        for (;;) {
            if (at >= buf.length) return false;
            const len = buf[at++];
            if (len === 0) return true;
            at += len;
        }
    };
    for (;;) {
        if (at >= buf.length) return fail('no trailer');
        const kind = buf[at++];
        if (kind === 0x3b) break;
        if (kind === 0x21) {
            at++; // extension label
            if (!subBlocks()) return fail('extension cut short');
        } else if (kind === 0x2c) {
            if (at + 9 > buf.length) return fail('image descriptor cut short');
            const f = buf[at + 8];
            interlaced = (f & 0x40) !== 0;
            at += 9;
            if (f & 0x80) at += 3 * (2 << (f & 7));
            at++; // LZW minimum code size
            if (!subBlocks()) return fail('image data cut short');
            images++;
        } else {
            return fail(`unknown block 0x${kind.toString(16)} at ${at - 1}`);
        }
    }
    if (images === 0) return fail('no image');
    return { ok: true, width, height, palette, interlaced, trailing: buf.length - at };
}
