// What the page draws over the pictures, read back from screenshots in headless Chromium against
// a real lighttpd: selection rectangles as the bands of meridians and parallels they search,
// granules by their footprints, the coverage of all matches, and drawing with a finger on a phone.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { orthoOffsets, polarOffsets, worldPixelToLonLat } from '../../web/js/geo.js';
import { servePage } from './lib/page.mjs';
import { importCatalogue } from './lib/server.mjs';

const site = servePage();

// A page on the server at the address query, its three pictures drawn.
async function openPage(t, query = '', options = {}) {
    const context = await site.chrome.browser.newContext({
        viewport: { width: 1300, height: 900 },
        ...options,
    });
    t.after(() => context.close());
    const page = await context.newPage();
    // The world map's requests, for the view each picture shows, and the coverage requests.
    page.worldViews = [];
    page.coverages = [];
    page.on('request', (r) => {
        const q = new URL(r.url()).searchParams;
        if (r.url().includes('/cgi-bin/zelworld')) page.worldViews.push(Object.fromEntries(q));
        if (q.has('coverage')) page.coverages.push(q);
    });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    t.after(() => assert.deepEqual(errors, [], 'script errors on the page'));
    await page.goto(`${site.server.url}${query}`);
    for (const id of ['world-img', 'flat-img', 'globe-img'])
        await page.waitForFunction(
            (id) => {
                const img = document.getElementById(id);
                return !img.hidden && img.complete && img.naturalWidth > 0;
            },
            id,
            { timeout: 20000 },
        );
    return page;
}

// Picture pixels [x, y] of the picture `id` shown on the screen whose colour is within `tol` of
// every channel of `rgb`, from a screenshot of the picture with what the page draws over it.
async function screenPixels(page, id, rgb, tol) {
    const img = page.locator(`#${id}-img`);
    // The legend floats over the picture; it is not what is measured.
    await page.addStyleTag({ content: '#map-legend { visibility: hidden; }' });
    await img.scrollIntoViewIfNeeded();
    // What the page draws is drawn once the picture is; a frame later it is on the screen.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    const box = await img.boundingBox();
    const shot = await page.screenshot({ clip: box });
    const natural = await img.evaluate((i) => [i.naturalWidth, i.naturalHeight]);
    return page.evaluate(
        async ([png, natural, rgb, tol]) => {
            const bitmap = await createImageBitmap(
                await (await fetch(`data:image/png;base64,${png}`)).blob(),
            );
            const c = document.createElement('canvas');
            c.width = bitmap.width;
            c.height = bitmap.height;
            const g = c.getContext('2d');
            g.drawImage(bitmap, 0, 0);
            const { data } = g.getImageData(0, 0, c.width, c.height);
            const kx = natural[0] / c.width;
            const ky = natural[1] / c.height;
            const out = [];
            for (let y = 0; y < c.height; y++)
                for (let x = 0; x < c.width; x++) {
                    const i = 4 * (y * c.width + x);
                    if ([0, 1, 2].every((j) => Math.abs(data[i + j] - rgb[j]) <= tol))
                        out.push([(x + 0.5) * kx, (y + 0.5) * ky]);
                }
            return out;
        },
        [shot.toString('base64'), natural, rgb, tol],
    );
}

// Positions along a rectangle's meridians and parallels, 0.02° apart.
function bandSamples({ west, south, east, north }) {
    const span = east >= west ? east - west : east - west + 360;
    const out = [];
    for (let d = 0; d <= span; d += 0.02) out.push([west + d, north], [west + d, south]);
    if (span < 360)
        for (let lat = south; lat <= north; lat += 0.02) out.push([west, lat], [west + span, lat]);
    return out;
}

// The nearest distance from each of `pixels` to `curve` (picture points), by a grid of cells.
function distances(pixels, curve) {
    const cell = 4;
    const grid = new Map();
    for (const [x, y] of curve) {
        const k = `${Math.floor(x / cell)},${Math.floor(y / cell)}`;
        if (!grid.has(k)) grid.set(k, []);
        grid.get(k).push([x, y]);
    }
    return pixels.map(([x, y]) => {
        let best = Infinity;
        const cx = Math.floor(x / cell);
        const cy = Math.floor(y / cell);
        for (let i = -1; i <= 1; i++)
            for (let j = -1; j <= 1; j++)
                for (const [px, py] of grid.get(`${cx + i},${cy + j}`) || [])
                    best = Math.min(best, Math.hypot(px - x, py - y));
        return best;
    });
}

const RED_LINE = [221, 0, 0]; // the page's selection line
const RED_MARK = [255, 102, 102]; // the programs' selection red

// Across 180°, reaching the north pole, reaching the south pole.
const RECTS = [
    { west: 150, south: 55, east: -150, north: 85 },
    { west: -30, south: 60, east: 60, north: 90 },
    { west: -60, south: -90, east: 30, north: -50 },
];
const RECT_QUERY = RECTS.map((r) => `sel=${r.west},${r.south},${r.east},${r.north}`).join('&');

test('rectangles are drawn as the bands they search, on the globe, polar views and flat map', async (t) => {
    const pics = JSON.parse(fs.readFileSync(path.join(site.server.root, 'docs/pics/pics.json'), 'utf8'));
    const flatPic = Object.values(pics).find((p) => p.program === 'zelflat');
    const cases = [
        ['globe', 'globe', RED_LINE, 60],
        ['globe', 'north', RED_LINE, 60],
        ['globe', 'south', RED_LINE, 60],
        ['flat', null, RED_MARK, 8],
    ];
    for (const [tab, second, rgb, tol] of cases) {
        const query = `?tab=${tab}${second ? `&second=${second}` : ''}&${RECT_QUERY}`;
        const page = await openPage(t, query);
        const pic = second ? pics[second] : flatPic;
        // Where the picture shows a position; `shown` whether it shows it, `clear` whether also
        // away from the edge of what it shows (the map's frame, on which the program cuts a band,
        // or the globe's limb, where a line ends within its width).
        let place;
        let onFrame = () => false;
        if (tab === 'flat') {
            const [w, h] = [pic.width, pic.height];
            onFrame = ([x, y]) =>
                Math.min(Math.abs(x - 26.5), Math.abs(x - 26.5 - w)) < 1 ||
                Math.min(Math.abs(y - 17.5), Math.abs(y - 17.5 - h)) < 1;
            place = (lon, lat) => {
                const x = 26 + (((((lon + 180) % 360) + 360) % 360) * w) / 360;
                const y = 17 + ((90 - lat) * h) / 180;
                return { x, y, shown: true, clear: !onFrame([x, y]) && !onFrame([x + 1, y + 1]) };
            };
        } else {
            const c = [Math.trunc(pic.width / 2), Math.trunc(pic.height / 2)];
            const polar = pic.projection === 'stereo';
            place = (lon, lat) => {
                const o = polar ? polarOffsets(pic, lon, lat) : orthoOffsets(pic, lon, lat);
                const x = c[0] + o.x;
                const y = c[1] - o.y;
                const inside = x > 0 && y > 0 && x < pic.width && y < pic.height;
                const shown = inside && (polar || o.near);
                const away =
                    x > 2 && y > 2 && x < pic.width - 2 && y < pic.height - 2 &&
                    (polar || Math.hypot(o.x, o.y) < pic.radius - 2);
                return { x, y, shown, clear: shown && away };
            };
        }
        const places = RECTS.flatMap(bandSamples).map(([lon, lat]) => place(lon, lat));
        const curve = places.filter((p) => p.shown).map((p) => [p.x, p.y]);
        const clear = places.filter((p, i) => p.clear && i % 25 === 0).map((p) => [p.x, p.y]);
        const name = second || tab;
        const drawn = (await screenPixels(page, tab, rgb, tol)).filter((p) => !onFrame(p));
        assert.ok(drawn.length > 200, `${name}: ${drawn.length} pixels drawn`);
        const far = distances(drawn, curve).filter((d) => d > 1.5).length;
        assert.equal(far, 0, `${name}: pixels off the band's edges`);
        // And every edge is drawn: each place of the outline has a drawn pixel near it.
        const missed = distances(clear, drawn).filter((d) => d > 2).length;
        assert.equal(missed, 0, `${name}: places of the outline not drawn`);
    }
});

// The test catalogue: a profiler track over Europe, a small granule in the Pacific and a box
// across 180°, each a day apart.
function catalogueCsv() {
    return [
        'id,collection,start,end,footprint',
        'PRF1,profiler-track,2025-01-01T00:00:00Z,2025-01-01T00:40:00Z,' +
            '"-10 35, 30 60, 30.05 59.95, -9.95 34.95"',
        'SML1,small,2025-01-02T00:00:00Z,2025-01-02T00:01:00Z,' +
            '"-150 10, -149.8 10, -149.8 10.2, -150 10.2"',
        'BOX1,tiles,2025-01-03T00:00:00Z,2025-01-03T23:59:59Z,box 170 -20 -170 20',
        '',
    ].join('\n');
}


const GRANULE_LINE = [0x14, 0x14, 0x14];

test('a listed granule is drawn by its footprint where it lies, not at its centre', async (t) => {
    importCatalogue(site.server, catalogueCsv());
    const page = await openPage(t, '?tab=flat&coll=profiler-track&sel=-10,35,30,60');
    await page.waitForFunction(() => /1 granule/.test(document.body.textContent));
    // On the flat picture (720 x 360 inside its margins): over Europe and nowhere else.
    const lat = (y) => 90 - (y - 17) / 2;
    const lon = (x) => (x - 26) / 2 - 180;
    // Inside the map's frame: the axes and their labels are black too.
    const flat = (await screenPixels(page, 'flat', GRANULE_LINE, 30)).filter(
        ([x, y]) => x > 27 && x < 26 + 719 && y > 18 && y < 17 + 359,
    );
    assert.ok(flat.length > 20, `${flat.length} pixels of the footprint`);
    const overEurope = (places) => {
        for (const p of places)
            assert.ok(
                p && p.lat > 33 && p.lat < 62 && p.lon > -12 && p.lon < 32,
                JSON.stringify(p),
            );
        // From one end of the track to the other, not a mark at a point.
        const lons = places.map((p) => p.lon);
        assert.ok(Math.max(...lons) - Math.min(...lons) > 35, 'the whole track');
    };
    overEurope(flat.map(([x, y]) => ({ lon: lon(x), lat: lat(y) })));
    // On the world map the same, by the map's own projection.
    await page.click('#tab-world');
    await page.waitForFunction(() => {
        const img = document.getElementById('world-img');
        return img.complete && img.naturalWidth > 500 && !img.closest('.busy');
    });
    const q = page.worldViews.at(-1);
    const v = {
        proj: q.proj,
        width: Number(q.width),
        height: Number(q.height),
        clat: Number(q.clat),
        clon: Number(q.clon),
        zoom: Number(q.zoom),
    };
    const world = await screenPixels(page, 'world', GRANULE_LINE, 30);
    assert.ok(world.length > 20, `${world.length} pixels of the footprint on the world map`);
    overEurope(world.map(([x, y]) => worldPixelToLonLat(v, x, y)));
});

// One finger on the screen through the DevTools protocol: down at the first place, moved through
// the others in steps a frame apart (as a finger moves, so the page can scroll), up at the last.
async function fingerPath(cdp, places, steps = 6) {
    const touch = (type, [x, y]) =>
        cdp.send('Input.dispatchTouchEvent', {
            type,
            touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }],
        });
    await touch('touchStart', places[0]);
    for (let i = 1; i < places.length; i++)
        for (let k = 1; k <= steps; k++) {
            const [ax, ay] = places[i - 1];
            const [bx, by] = places[i];
            await touch('touchMove', [ax + ((bx - ax) * k) / steps, ay + ((by - ay) * k) / steps]);
            await new Promise((r) => setTimeout(r, 16));
        }
    await touch('touchEnd', places.at(-1));
}

test('on a phone the flat picture fits the width and a finger draws on it, the page scrolls', async (t) => {
    const page = await openPage(t, '?tab=flat', {
        viewport: { width: 390, height: 844 },
        hasTouch: true,
        isMobile: true,
    });
    const cdp = await page.context().newCDPSession(page);
    const img = page.locator('#flat-img');
    await img.scrollIntoViewIfNeeded();
    const box = await img.boundingBox();
    const natural = await img.evaluate((i) => i.naturalWidth);
    assert.ok(box.width <= 390 && box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
    assert.ok(natural > box.width, 'shown smaller than its own size');
    const k = box.width / natural; // CSS pixels per picture pixel

    // Four drags with a finger, four rectangles.
    const at = (x, y) => [box.x + x * k, box.y + y * k];
    for (let i = 0; i < 4; i++) {
        const src = await img.evaluate((i) => i.src);
        await fingerPath(cdp, [at(100 + 120 * i, 80), at(180 + 120 * i, 200)]);
        await page.waitForFunction((src) => document.getElementById('flat-img').src !== src, src);
    }
    const kinds = await page.$$eval('#selection-list li', (li) => li.map((l) => l.dataset.kind));
    assert.deepEqual(kinds, ['rect', 'rect', 'rect', 'rect']);

    // A tap adds a point whose crosshair runs through the tapped picture pixel, however the
    // picture is scaled.
    const src = await img.evaluate((i) => i.src);
    const [x, y] = [431, 151];
    await fingerPath(cdp, [at(x + 0.5, y + 0.5)]);
    await page.waitForFunction((src) => document.getElementById('flat-img').src !== src, src);
    await page.waitForFunction(() => document.getElementById('flat-img').complete);
    const red = await img.evaluate(
        (i, [x, y]) => {
            const c = document.createElement('canvas');
            c.width = i.naturalWidth;
            c.height = i.naturalHeight;
            const g = c.getContext('2d');
            g.drawImage(i, 0, 0);
            const at = (px, py) => Array.from(g.getImageData(px, py, 1, 1).data).join(',');
            return [at(x, y), at(x, 30), at(60, y)];
        },
        [x, y],
    );
    assert.deepEqual(red, Array(3).fill('255,102,102,255'));

    // A swipe up off the picture scrolls the page (or the panel under the finger).
    const scrolled = () =>
        page.evaluate(() =>
            [...document.querySelectorAll('*')].reduce((sum, e) => sum + e.scrollTop, scrollY),
        );
    const before = await scrolled();
    // A place low on the screen, off every picture and control.
    const sy = await page.evaluate(() => {
        for (let y = 820; y > 400; y -= 10) {
            const e = document.elementFromPoint(200, y);
            if (e && !e.closest('.frame, button, input, select, a, label')) return y;
        }
        return null;
    });
    assert.ok(sy, 'a place to swipe on');
    await fingerPath(
        cdp,
        [
            [200, sy],
            [200, sy - 300],
        ],
        10,
    );
    for (let i = 0; i < 50 && (await scrolled()) <= before; i++) await page.waitForTimeout(100);
    assert.ok((await scrolled()) > before, 'the swipe scrolled');
});

test('the coverage of all matches is shaded by count at the level of the scale', async (t) => {
    importCatalogue(site.server, catalogueCsv());
    const page = await openPage(t, '?tab=flat&sel=-180,-90,180,90');
    const legend = page.locator('#map-legend #coverage-legend');
    const legendSays = (re) =>
        page.waitForFunction(
            (re) => new RegExp(re).test(document.getElementById('coverage-legend').textContent),
            re,
        );
    await legendSays('in all');
    // The total is the search's count, the level the flat picture's (2 pixels a degree).
    assert.match(await page.textContent('#search-count'), /^3 granules found/);
    assert.match(await legend.textContent(), /3 granules in all, counted per trixel of level 2\./);
    // Every trixel with a match is shaded, by a colour of the scale; the box across 180° shades
    // both edges of the flat map.
    const fills = await page.$$eval('#flat-overlay path.coverage.area', (ps) =>
        ps.map((p) => p.style.fill),
    );
    assert.ok(fills.length > 3, `${fills.length} trixels`);
    const swatches = await legend
        .locator('.swatch')
        .evaluateAll((s) => s.map((e) => e.style.background));
    assert.ok(fills.every((f) => swatches.includes(f)), 'colours of the legend');

    // Over the track (10° E, 47.5° N) the picture is tinted while shaded, not once switched off.
    const at = [26 + 190 * 2, 17 + 42.5 * 2];
    const tint = async () => {
        const img = page.locator('#flat-img');
        const box = await img.boundingBox();
        const shot = await page.screenshot({
            clip: { x: box.x + at[0], y: box.y + at[1], width: 1, height: 1 },
        });
        return shot.toString('base64');
    };
    const shaded = await tint();
    await legend.locator('input[type=checkbox]').uncheck();
    assert.equal(await page.locator('#flat-overlay path.coverage.area').count(), 0);
    assert.notEqual(await tint(), shaded);
    await legend.locator('input[type=checkbox]').check();
    assert.ok((await page.locator('#flat-overlay path.coverage.area').count()) > 3);

    // The request: the search's selection and filters with the level, no page.
    const q = page.coverages.at(-1);
    assert.deepEqual(
        [q.get('coverage'), q.get('srect'), q.has('limit'), q.has('offset'), q.has('order')],
        ['2', '-180,90,180,-90', false, false, false],
    );
    // The world map zoomed in asks for a finer level.
    await page.click('#tab-world');
    await legendSays('level [3-6]\\.');
    const world = Number(/level (\d)/.exec(await legend.textContent())[1]);
    await page.fill('#world-form input[name=zoom]', '8');
    await page.press('#world-form input[name=zoom]', 'Enter');
    await legendSays(`level [${world + 1}-6]\\.`);

    // A failure is said in words.
    await page.route(/coverage=/, (route) =>
        route.fulfill({
            status: 500,
            contentType: 'text/plain',
            body: 'Dying gasp:      the index is damaged\n',
        }),
    );
    await page.fill('#world-form input[name=zoom]', '1');
    await page.press('#world-form input[name=zoom]', 'Enter');
    await legendSays('could not be counted: the index is damaged');
});
