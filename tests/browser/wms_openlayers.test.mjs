// The map service in a web map we did not write: OpenLayers (npm ol, its full build) in Chromium,
// on a page served from the installation root's docs/ (tests/browser/wms_page/), showing the
// base layers and the granules over them as WMS 1.3.0 images in EPSG:4326, and listing the
// granules under a click through GetFeatureInfo (getFeatureInfoUrl).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startBrowser } from './lib/browser.mjs';
import {
    BASE_LAYERS,
    GRANULES,
    PLACES,
    decodePng,
    fetchPng,
    getMapUrl,
    keepPictures,
    startWmsServer,
} from './wms_server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// The view of the page: 800 × 500 pixels of 0.1°, centred on 20° E, 30° N.
const VIEW = { west: -20, south: 5, east: 60, north: 55, width: 800, height: 500 };

let server;
let chrome;
let page;
before(async () => {
    server = await startWmsServer();
    const docs = path.join(server.root, 'docs', 'wms');
    fs.mkdirSync(docs, { recursive: true });
    fs.copyFileSync(path.join(HERE, 'wms_page', 'index.html'), path.join(docs, 'index.html'));
    const ol = path.join(HERE, 'node_modules', 'ol');
    fs.copyFileSync(path.join(ol, 'dist', 'ol.js'), path.join(docs, 'ol.js'));
    fs.copyFileSync(path.join(ol, 'ol.css'), path.join(docs, 'ol.css'));
    chrome = await startBrowser();
    const context = await chrome.browser.newContext({ viewport: { width: 900, height: 700 } });
    page = await context.newPage();
    await page.goto(new URL('wms/index.html', server.url).href);
});
after(async () => {
    if (chrome) await chrome.close();
    if (server) await server.stop();
});

// Waits until the map has drawn `count` times in all, then takes a screenshot of it.
async function mapShot(count) {
    await page.waitForFunction((n) => window.rendered >= n, count, { timeout: 30000 });
    return decodePng(await page.locator('#map').screenshot());
}

// The map pixel of a longitude and latitude, as OpenLayers places it.
async function pixelOf(lon, lat) {
    const at = await page.evaluate(([a, b]) => window.pixelOf(a, b), [lon, lat]);
    return at.map(Math.round);
}

test('the base map is our map, and the granules layer outlines the granules on it', async () => {
    await page.waitForFunction(() => window.loaded.base > 0 && window.loaded.granules > 0, null, {
        timeout: 30000,
    });
    const withGranules = await mapShot(1);
    const drawn = await page.evaluate(() => window.rendered);
    await page.evaluate(() => window.showGranules(false));
    const baseOnly = await mapShot(drawn + 1);
    assert.deepEqual([baseOnly.width, baseOnly.height], [VIEW.width, VIEW.height]);

    // The base map is our own picture of the view, pixel for pixel where nothing is over it.
    const ours = await fetchPng(
        getMapUrl(server, {
            layers: BASE_LAYERS,
            crs: 'CRS:84',
            bbox: [VIEW.west, VIEW.south, VIEW.east, VIEW.north],
            width: VIEW.width,
            height: VIEW.height,
        }),
    );
    const rgb = (picture, x, y) => picture.pixel(x, y).slice(0, 3).join();
    let same = 0;
    for (let y = 0; y < VIEW.height; y++)
        for (let x = 0; x < VIEW.width; x++) if (rgb(baseOnly, x, y) === rgb(ours, x, y)) same++;
    const share = (100 * same) / (VIEW.width * VIEW.height);
    const kept = () =>
        keepPictures({
            'with-granules.png': withGranules.bytes,
            'base-only.png': baseOnly.bytes,
            'ours.png': ours.bytes,
        });
    if (share <= 99)
        assert.fail(`the base map is our picture at ${share.toFixed(2)} % only (in ${kept()})`);

    // The granules layer changes the map along each outline in view and nowhere far from one.
    const changed = (x, y) => rgb(withGranules, x, y) !== rgb(baseOnly, x, y);
    for (const g of GRANULES.filter((g) => g.box[0] < g.box[2])) {
        const [w, s, e, n] = g.box;
        const [midLon, midLat] = [(w + e) / 2, (s + n) / 2];
        for (const [lon, lat] of [[w, midLat], [e, midLat], [midLon, s], [midLon, n]]) {
            const [x, y] = await pixelOf(lon, lat);
            let near = false;
            for (let dy = -2; dy <= 2; dy++)
                for (let dx = -2; dx <= 2; dx++) near ||= changed(x + dx, y + dy);
            if (!near) assert.fail(`no outline of ${g.id} near ${lon}, ${lat} (in ${kept()})`);
        }
    }
    for (const [lon, lat] of [[-10, 50], [0, 15], [-15, 45]]) {
        const [x, y] = await pixelOf(lon, lat);
        if (changed(x, y)) assert.fail(`${lon}, ${lat}, in no granule, is drawn over (${kept()})`);
    }
    await page.evaluate(() => window.showGranules(true));
});

test('a click lists the granules under it, asked by GetFeatureInfo', async () => {
    for (const [place, want] of [[PLACES.bothAB, ['A1', 'B2']], [PLACES.onlyA, ['A1']]]) {
        const [x, y] = await pixelOf(...place);
        const asked = page.waitForResponse((r) => /REQUEST=GetFeatureInfo/i.test(r.url()));
        await page.locator('#map').click({ position: { x, y } });
        const answer = await asked;
        assert.equal(answer.status(), 200, await answer.text());
        await page.waitForFunction(
            (url) => {
                const asked = document.getElementById('granules').dataset.asked;
                return asked && new URL(asked, location.href).href === url;
            },
            answer.url(),
        );
        const listed = await page.$$eval('#granules li', (li) => li.map((i) => i.textContent));
        assert.deepEqual(listed.sort(), want, `granules under ${place}`);
        const query = new URL(answer.url()).searchParams;
        assert.equal(query.get('QUERY_LAYERS'), 'granules');
        assert.equal(query.get('CRS'), 'EPSG:4326');
    }
});
