// What the STAC API tests share: a real server (tests/browser/lib/server.mjs) whose root holds a
// simulated catalogue, the API's base address on it, and JSON answers fetched with their status
// and content type.

import fs from 'node:fs';
import path from 'node:path';
import { makeCatalogue, startServer } from './lib/server.mjs';

// Days of the simulated catalogue: about 330 granules of three collections (a swath imager, a
// profiler and a daily product of boxes), enough for several pages of every kind.
export const CATALOGUE_DAYS = 1;

// The base path of the API on every server.
export const STAC_PATH = 'stac/';

// Makes the simulated catalogue once into `file`, or copies the one made before, so that every
// server of a test reads the same granules.
let madeCatalogue = null;
export function putCatalogue(file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (madeCatalogue && fs.existsSync(madeCatalogue)) fs.copyFileSync(madeCatalogue, file);
    else {
        makeCatalogue(file, String(CATALOGUE_DAYS));
        madeCatalogue = file;
    }
}

// startServer with the simulated catalogue in its root (or, with catalogueDsn, on PostgreSQL,
// filled by the caller). Adds stac, the API's base address.
export async function startStacServer(options = {}) {
    const server = await startServer(options);
    try {
        if (!options.catalogueDsn) putCatalogue(path.join(server.root, 'data', 'catalogue.sqlite'));
    } catch (err) {
        await server.stop();
        throw err;
    }
    server.stac = new URL(STAC_PATH, server.url).href;
    return server;
}

// An answer as {url, status, type, text, json}: json is the parsed body, or undefined when the
// body is not JSON (a test then reports the text).
export async function fetchJson(url, init = {}) {
    const res = await fetch(url, { ...init, signal: AbortSignal.timeout(30000) });
    const text = await res.text();
    let json;
    try {
        json = JSON.parse(text);
    } catch {
        json = undefined;
    }
    return {
        url: String(url),
        status: res.status,
        type: res.headers.get('content-type') || '',
        text,
        json,
    };
}

// A POST of a JSON body.
export function postJson(url, body) {
    return fetchJson(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: typeof body === 'string' ? body : JSON.stringify(body),
    });
}

// The first link of `doc` with relation `rel` (and, when given, method), or null.
export function link(doc, rel, method) {
    return (
        (doc?.links || []).find(
            (l) => l.rel === rel && (!method || (l.method || 'GET').toUpperCase() === method),
        ) || null
    );
}
