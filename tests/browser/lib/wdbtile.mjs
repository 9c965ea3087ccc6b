// A small tile file for the browser tests: in every third tile of the populated bands a closed
// coastline polygon whose points alternate between detail levels 1 and 6 (so zooming in adds
// detail), a lake inside it, and a boundary line across it. Layout as zelworld reads it: an index
// of 162 big-endian 32-bit offsets, then per tile 6-byte records (flag, latitude and longitude in
// arc minutes), each list closed by an end record.

const LAYER_COAST = 0;
const LAYER_LAKE = 1;
const LAYER_BORDER = 2;

function ring(clat, clon, radius, n, layer) {
    const pts = [];
    for (let i = 0; i <= n; i++) {
        const a = ((i % n) / n) * 2 * Math.PI;
        // Points of level 6 dent the outline, so the higher detail changes the picture.
        const r = i % 2 ? radius * 0.8 : radius;
        pts.push({
            lat: clat + r * Math.sin(a),
            lon: clon + r * Math.cos(a),
            level: i === n ? 0 : i % 2 ? 6 : 1,
            layer,
        });
    }
    return pts;
}

export function makeWdbtile() {
    const tiles = new Map(); // tile number → records
    for (let ilat = 1; ilat <= 7; ilat++) {
        for (let ilon = ilat % 3; ilon < 18; ilon += 3) {
            const clat = -90 + 20 * ilat + 10;
            const clon = -180 + 20 * ilon + 10;
            const records = [
                ...ring(clat, clon, 8, 24, LAYER_COAST),
                ...ring(clat, clon + 2, 2, 8, LAYER_LAKE),
                { lat: clat - 6, lon: clon - 6, level: 1, layer: LAYER_BORDER },
                { lat: clat + 6, lon: clon + 6, level: 0, layer: LAYER_BORDER },
            ];
            tiles.set(18 * ilat + ilon, records);
        }
    }
    let size = 648;
    for (const r of tiles.values()) size += 6 * (r.length + 1);
    const buf = Buffer.alloc(size);
    let at = 648;
    for (const [n, records] of tiles) {
        buf.writeInt32BE(at, 4 * n);
        for (const p of records) {
            buf.writeUInt16BE(((p.layer + 1) << 4) | p.level, at);
            buf.writeInt16BE(Math.round(p.lat * 60), at + 2);
            buf.writeInt16BE(Math.round(p.lon * 60), at + 4);
            at += 6;
        }
        at += 6; // the end record: all zero
    }
    return buf;
}
