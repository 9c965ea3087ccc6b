// What the map service's client tests share: a real server (tests/browser/lib/server.mjs) with the
// map service and, when asked, the tile cache, whose catalogue holds a few granules of known
// footprints; GetMap addresses; and PNG pictures decoded to their pixels, so a test reads what a
// client was given rather than trusting its own reading of the standard.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { importCatalogue, startServer } from './lib/server.mjs';

// The service's address on every server.
export const WMS_PATH = 'cgi-bin/zelwms';

// The base layers, bottom first, as the tile cache asks for them (web/mapproxy.yaml.in).
export const BASE_LAYERS = 'land,lakes_rivers,boundaries,coastlines';

// The granules of the test catalogue: two overlapping boxes of one collection, on two days, and a
// box across 180° of another. Places inside them are chosen away from their edges, where a pixel
// or a rounding could decide either way.
export const GRANULES = [
    { id: 'A1', collection: 'imager', start: '2025-01-01T00:00:00Z', box: [10, 20, 30, 40] },
    { id: 'B2', collection: 'imager', start: '2025-01-02T00:00:00Z', box: [20, 30, 40, 50] },
    { id: 'C3', collection: 'tiles', start: '2025-01-01T12:00:00Z', box: [170, -10, -170, 10] },
];
// Longitude and latitude inside A1 only, inside A1 and B2, inside C3 east of 180°, and in none.
export const PLACES = {
    onlyA: [15, 25],
    bothAB: [25, 35],
    acrossC: [-175, 0],
    none: [-60, -40],
};

function catalogueCsv() {
    const rows = ['id,collection,start,end,footprint'];
    for (const g of GRANULES) {
        const end = new Date(Date.parse(g.start) + 300000).toISOString().replace('.000', '');
        rows.push(`${g.id},${g.collection},${g.start},${end},box ${g.box.join(' ')}`);
    }
    return `${rows.join('\n')}\n`;
}

// startServer with the map service and the test catalogue; with tiles, the tile cache too (its
// address is `tiles`). Adds wms, the service's address.
export async function startWmsServer(options = {}) {
    if (!process.env.ZELWMS_BIN) throw new Error('ZELWMS_BIN must name the built zelwms');
    const server = await startServer(options);
    try {
        importCatalogue(server, catalogueCsv());
    } catch (err) {
        await server.stop();
        throw err;
    }
    server.wms = new URL(WMS_PATH, server.url).href;
    return server;
}

// The service's address with the query `params` (an object), SERVICE and VERSION first.
export function wmsUrl(server, params) {
    const url = new URL(server.wms);
    url.search = new URLSearchParams({ SERVICE: 'WMS', VERSION: '1.3.0', ...params }).toString();
    return url.href;
}

// A GetMap of `layers` over `bbox` (an array, in the CRS's axis order) at width × height.
export function getMapUrl(server, { layers, crs, bbox, width, height, ...more }) {
    return wmsUrl(server, {
        REQUEST: 'GetMap',
        LAYERS: layers,
        STYLES: '',
        CRS: crs,
        BBOX: bbox.join(','),
        WIDTH: String(width),
        HEIGHT: String(height),
        FORMAT: 'image/png',
        ...more,
    });
}

// Fetches `url` and decodes its PNG answer; throws with the answer's status and text otherwise.
export async function fetchPng(url) {
    const res = await fetch(url, { signal: AbortSignal.timeout(60000) });
    const body = Buffer.from(await res.arrayBuffer());
    const type = res.headers.get('content-type') || '';
    if (res.status !== 200 || !type.startsWith('image/png'))
        throw new Error(`${url}: ${res.status} ${type}\n${body.toString('utf8', 0, 600)}`);
    return decodePng(body);
}

// A PNG picture as {bytes, width, height, rgba, pixel(x, y)}: rgba holds four bytes a pixel, rows
// from the top; pixel gives one as [r, g, b, a].
// Takes the kinds our service and the tile cache write (grey, RGB, palette with or without tRNS,
// grey or RGB with alpha; 8 bits a sample, or fewer for grey and palette), not interlaced.
export function decodePng(buf) {
    const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    if (buf.length < 8 || !buf.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
    let at = 8;
    let header = null;
    let palette = null;
    let alphas = null;
    const data = [];
    while (at + 8 <= buf.length) {
        const len = buf.readUInt32BE(at);
        const kind = buf.toString('latin1', at + 4, at + 8);
        const chunk = buf.subarray(at + 8, at + 8 + len);
        at += 12 + len;
        if (kind === 'IHDR') {
            header = {
                width: chunk.readUInt32BE(0),
                height: chunk.readUInt32BE(4),
                depth: chunk[8],
                colour: chunk[9],
                interlace: chunk[12],
            };
        } else if (kind === 'PLTE') palette = chunk;
        else if (kind === 'tRNS') alphas = chunk;
        else if (kind === 'IDAT') data.push(chunk);
        else if (kind === 'IEND') break;
    }
    if (!header) throw new Error('PNG without IHDR');
    const { width, height, depth, colour, interlace } = header;
    if (interlace) throw new Error('interlaced PNG not read here');
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colour];
    if (!channels || (depth !== 8 && !(depth < 8 && (colour === 0 || colour === 3))))
        throw new Error(`PNG of colour type ${colour}, ${depth} bits, not read here`);
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = Math.ceil((width * channels * depth) / 8);
    const bpp = Math.max(1, (channels * depth) / 8);
    const rows = Buffer.alloc(stride * height);
    let prev = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = rows.subarray(y * stride, (y + 1) * stride);
        for (let i = 0; i < stride; i++) {
            const a = i >= bpp ? out[i - bpp] : 0;
            const b = prev[i];
            const c = i >= bpp ? prev[i - bpp] : 0;
            let v = line[i];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c;
                const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[i] = v & 255;
        }
        prev = out;
    }
    const rgba = Buffer.alloc(width * height * 4);
    const sample = (y, i) => {
        const bit = i * depth;
        return (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    };
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const o = (y * width + x) * 4;
            let px;
            if (colour === 3) {
                const k = sample(y, x);
                const alpha = alphas && k < alphas.length ? alphas[k] : 255;
                px = [palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], alpha];
            } else if (colour === 0) {
                const g = Math.round((sample(y, x) * 255) / ((1 << depth) - 1));
                px = [g, g, g, 255];
            } else {
                const s = rows.subarray(y * stride + x * channels, y * stride + (x + 1) * channels);
                if (colour === 2) px = [s[0], s[1], s[2], 255];
                else if (colour === 4) px = [s[0], s[0], s[0], s[1]];
                else px = [s[0], s[1], s[2], s[3]];
            }
            rgba.set(px, o);
        }
    }
    return {
        bytes: buf,
        width,
        height,
        rgba,
        pixel: (x, y) => [...rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)],
    };
}

// Copies the pictures a failing test got (files, or {name: bytes}) to a temporary folder that
// outlives the test, and returns the folder for the failure message to name.
export function keepPictures(pictures) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelwms-test-'));
    if (Array.isArray(pictures))
        for (const f of pictures) fs.copyFileSync(f, path.join(dir, path.basename(f)));
    else
        for (const [name, bytes] of Object.entries(pictures))
            fs.writeFileSync(path.join(dir, name), bytes);
    return dir;
}
