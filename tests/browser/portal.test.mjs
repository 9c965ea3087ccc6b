// The map page as a data portal, in headless Chromium against a real server and a simulated
// catalogue: the map, the selection and the results on one screen, the map views behind tabs,
// continuous panning, touch and sharp pictures, the time range, the results' pages and order, the
// export of a whole result, the flat map's default, failures in words and the layer legend.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { holdAnswers, pagePoint, servePage, shown, worldRequest } from './lib/page.mjs';
import { makeCatalogue } from './lib/server.mjs';

// Two rectangles, as a link gives them: Europe and the seas north of Australia.
const TWO = 'sel=-10,35,30,60&sel=100,-20,140,0';
const WORLD = 'sel=-180,-90,180,90';

const site = servePage((server) =>
    makeCatalogue(path.join(server.root, 'data', 'catalogue.sqlite'), 10),
);

// A fresh page at `query`, its world map drawn and, with a selection, its first results listed.
async function openPage(t, query = '', context = {}) {
    const ctx = await site.chrome.browser.newContext({
        viewport: { width: 1280, height: 800 },
        ...context,
    });
    t.after(() => ctx.close());
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    t.after(() => assert.deepEqual(errors, [], 'script errors on the page'));
    await page.goto(`${site.server.url}${query ? `?${query}` : ''}`);
    await shown(page, 'world-img');
    if (query.includes('sel=')) await listed(page);
    return page;
}

// Waits for a listed page of results.
function listed(page) {
    return page.waitForFunction(
        () =>
            document.querySelectorAll('#search-results li').length > 0 &&
            !document.getElementById('search-results').hasAttribute('aria-busy'),
        null,
        { timeout: 20000 },
    );
}

function box(page, selector) {
    return page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    });
}

test('the map, the selection list and the results are on one screen; stacked on a phone', async (t) => {
    for (const [width, height] of [
        [1280, 800],
        [1440, 900],
        [1920, 1080],
    ]) {
        const page = await openPage(t, TWO, { viewport: { width, height } });
        assert.equal(await page.$$eval('#selection-list li', (l) => l.length), 2);
        assert.equal(await page.$$eval('#search-results li', (l) => l.length), 50);
        const size = `${width}×${height}`;
        for (const id of ['#world-frame', '#selection-list', '#search-results', '.pager']) {
            const b = await box(page, id);
            assert.ok(
                b.top >= 0 && b.left >= 0 && b.bottom <= height && b.right <= width,
                `${size}: ${id} ${JSON.stringify(b)} in view`,
            );
        }
        // The map takes most of the screen, the results show several at once, and nothing
        // scrolls the page.
        const map = await box(page, '#world-frame');
        assert.ok((map.right - map.left) * (map.bottom - map.top) > 0.4 * width * height, size);
        const results = await box(page, '#search-results');
        assert.ok(results.bottom - results.top > 150, `${size}: results list ${JSON.stringify(results)}`);
        assert.equal(
            await page.evaluate(() => document.documentElement.scrollHeight <= innerHeight),
            true,
            `${size}: the page does not scroll`,
        );
    }

    // A phone stacks the map, the selection and the results, each as wide as the screen.
    const phone = await openPage(t, TWO, { viewport: { width: 390, height: 844 }, hasTouch: true });
    const parts = [];
    for (const id of ['#world-frame', '#selection-list', '#search-results']) parts.push(await box(phone, id));
    for (const b of parts) assert.ok(b.left >= 0 && b.right <= 390, JSON.stringify(b));
    assert.ok(parts[0].bottom <= parts[1].top && parts[1].bottom <= parts[2].top, 'stacked');
    assert.ok(parts[0].bottom - parts[0].top > 250, 'the map keeps a useful height');
});

test('the flat picture and the second picture are one click away; a chosen result comes into view', async (t) => {
    const page = await openPage(t, TWO);
    const visible = (id) => page.locator(`#${id}`).isVisible();
    assert.deepEqual(
        [await visible('world-frame'), await visible('flat-frame'), await visible('globe-frame')],
        [true, false, false],
    );
    // The arrow keys move along the tabs; the view shown is in the address.
    await page.focus('#tab-world');
    await page.keyboard.press('ArrowRight');
    assert.deepEqual([await visible('world-frame'), await visible('flat-frame')], [false, true]);
    assert.equal(new URL(page.url()).searchParams.get('tab'), 'flat');
    await shown(page, 'flat-img');
    // The legend floats over a corner of the picture in view, never over its centre.
    for (const tab of ['world', 'flat', 'globe']) {
        await page.click(`#tab-${tab}`);
        const legend = await box(page, '#map-legend');
        const frame = await box(page, `#${tab}-frame`);
        const cx = (Math.max(frame.left, 0) + Math.min(frame.right, 1280)) / 2;
        assert.ok(legend.bottom > legend.top, `${tab}: the legend is shown`);
        assert.ok(legend.left > cx, `${tab}: the legend keeps right of the centre`);
    }

    // On the world map a chosen result turns the map to its centre.
    await page.click('#tab-world');
    const centre = async (i) =>
        page.$eval(
            `#search-results li:nth-child(${i}) .result-where`,
            (e) => e.textContent,
        );
    const q = await worldRequest(page, () => page.click('#search-results li:nth-child(3) button'));
    const m = /centre ([\d.]+)° ([EW]), ([\d.]+)° ([NS])/.exec(await centre(3));
    const lon = Number(m[1]) * (m[2] === 'W' ? -1 : 1);
    const lat = Number(m[3]) * (m[4] === 'S' ? -1 : 1);
    assert.ok(Math.abs(Number(q.get('clon')) - lon) < 0.01, `${q.get('clon')} ~ ${lon}`);
    assert.ok(Math.abs(Number(q.get('clat')) - lat) < 0.01, `${q.get('clat')} ~ ${lat}`);

    // On the flat picture the choice scrolls the picture so the granule is in view: a narrow
    // window makes the picture wider than its place.
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.click('#tab-flat');
    const last = await page.$$eval('#search-results li', (l) => l.length);
    await page.click(`#search-results li:nth-child(${last}) button`);
    const where = /centre ([\d.]+)° ([EW])/.exec(await centre(last));
    const gLon = Number(where[1]) * (where[2] === 'W' ? -1 : 1);
    const inView = await page.$eval(
        '#flat-frame .scroller',
        (s, gLon) => {
            const img = s.querySelector('img');
            const x = 26 + ((gLon + 180) / 360) * (img.naturalWidth - 52);
            return x >= s.scrollLeft && x <= s.scrollLeft + s.clientWidth;
        },
        gLon,
    );
    assert.ok(inView, 'the chosen granule is scrolled into the flat picture in view');

    // The second picture cannot turn: choosing a result there goes to the world map, turned.
    await page.click('#tab-globe');
    await worldRequest(page, () => page.click('#search-results li:nth-child(1) button'));
    assert.equal(await visible('world-frame'), true);
});

test('the map pans continuously: fractional centres to four decimals, a typed 20.5 accepted', async (t) => {
    const page = await openPage(t, 'zoom=10');
    const ppd = await page.$eval('#world-img', (img) => {
        // Picture pixels per degree of a globe at zoom 10, per CSS pixel.
        const r = (Math.min(img.naturalWidth, img.naturalHeight) / 2 - 1) * 10;
        return ((r * Math.PI) / 180) * (img.clientWidth / img.naturalWidth);
    });
    const start = await pagePoint(page, 'world-img', 400, 300);
    const q = await worldRequest(page, async () => {
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.mouse.move(start.x + 0.3 * ppd, start.y + 0.2 * ppd, { steps: 4 });
        await page.mouse.up();
    });
    // A third of a degree is a move, not snapped back to the whole degree the map had.
    const [clat, clon] = [q.get('clat'), q.get('clon')];
    assert.match(clat, /^-?\d+\.\d{1,4}$/);
    assert.match(clon, /^-?\d+\.\d{1,4}$/);
    assert.ok(Math.abs(Number(clon) - (10 - 0.3)) < 0.05, `clon ${clon}`);
    assert.ok(Math.abs(Number(clat) - (20 + 0.2)) < 0.05, `clat ${clat}`);
    // The new picture shows that centre, in place: no glide back to the old one.
    await page.waitForFunction(
        () => /centred on 20\.\d+° N, 9\.\d+° E/.test(document.getElementById('world-img').alt),
    );
    const t1 = await page.$eval('#world-stage', (s) => new DOMMatrix(getComputedStyle(s).transform));
    assert.ok(t1.isIdentity, `${t1}`);

    await page.fill('input[name=clat]', '20.5');
    const typed = await worldRequest(page, () => page.press('input[name=clat]', 'Enter'));
    assert.equal(typed.get('clat'), '20.5');
    assert.equal(await page.textContent('#world-form .form-error'), '');
    assert.equal(await page.getAttribute('input[name=clat]', 'aria-invalid'), 'false');
});

// Sends a touch gesture through the DevTools protocol: points is a list of steps, each a list of
// [x, y] fingers.
async function touchGesture(context, page, steps) {
    const cdp = await context.newCDPSession(page);
    const send = (type, points) =>
        cdp.send('Input.dispatchTouchEvent', {
            type,
            touchPoints: points.map(([x, y], id) => ({ x, y, id })),
        });
    await send('touchStart', steps[0]);
    for (const s of steps.slice(1)) await send('touchMove', s);
    await send('touchEnd', []);
}

test('on a touch screen an up or down swipe over the map scrolls the page; sideways moves the map', async (t) => {
    const page = await openPage(t, '', { viewport: { width: 390, height: 844 }, hasTouch: true });
    const context = page.context();
    const frame = await box(page, '#world-frame');
    const c = { x: (frame.left + frame.right) / 2, y: (frame.top + frame.bottom) / 2 };
    const asked = [];
    page.on('request', (r) => r.url().includes('/cgi-bin/zelworld') && asked.push(r.url()));

    await touchGesture(context, page, [
        [[c.x, c.y]],
        [[c.x + 2, c.y - 40]],
        [[c.x + 3, c.y - 80]],
        [[c.x + 3, c.y - 120]],
    ]);
    await page.waitForTimeout(400);
    assert.ok((await page.evaluate(() => scrollY)) > 60, 'the page scrolled');
    assert.deepEqual(asked, [], 'the map stayed');
    // The map says how to move it up or down.
    assert.equal(await page.locator('#world-hint').isVisible(), true);
    assert.match(await page.textContent('#world-hint'), /two fingers/);

    const f2 = await box(page, '#world-frame');
    const c2 = { x: (f2.left + f2.right) / 2, y: (f2.top + f2.bottom) / 2 };
    const sideways = await worldRequest(page, () =>
        touchGesture(context, page, [[[c2.x, c2.y]], [[c2.x + 30, c2.y + 5]], [[c2.x + 60, c2.y + 8]]]),
    );
    assert.ok(Number(sideways.get('clon')) < 10, `moved west: ${sideways.get('clon')}`);
    // Two fingers moving up move the map up: a place further south comes to the centre.
    const before = await page.evaluate(() => scrollY);
    const twoUp = await worldRequest(page, () =>
        touchGesture(context, page, [
            [
                [c2.x - 40, c2.y],
                [c2.x + 40, c2.y],
            ],
            [
                [c2.x - 40, c2.y - 30],
                [c2.x + 40, c2.y - 30],
            ],
            [
                [c2.x - 40, c2.y - 60],
                [c2.x + 40, c2.y - 60],
            ],
        ]),
    );
    assert.ok(Number(twoUp.get('clat')) < 20, `moved south: ${twoUp.get('clat')}`);
    assert.equal(await page.evaluate(() => scrollY), before, 'two fingers do not scroll');
});

test('the world map is asked for at the screen pixel ratio, within the picture limit', async (t) => {
    for (const [viewport, sharp] of [
        [{ width: 1280, height: 800 }, true],
        [{ width: 1920, height: 1080 }, false],
    ]) {
        const ctx = await site.chrome.browser.newContext({ viewport, deviceScaleFactor: 2 });
        t.after(() => ctx.close());
        const page = await ctx.newPage();
        const q = await worldRequest(page, () => page.goto(site.server.url));
        await shown(page, 'world-img');
        const got = await page.$eval('#world-img', (img) => ({
            natural: img.naturalWidth,
            css: img.clientWidth,
            frame: img.parentElement.parentElement.clientWidth,
        }));
        const [w, h] = [Number(q.get('width')), Number(q.get('height'))];
        assert.equal(got.natural, w);
        assert.equal(got.css, got.frame, 'shown at the width of its frame');
        assert.ok(w * h <= 2000000, `${w}×${h} within the page's picture budget`);
        if (!sharp) assert.ok((w + 1) * (h + 1) > 2000000, `${w}×${h} fills the budget`);
        if (sharp) assert.equal(w, 2 * got.frame, 'two picture pixels per CSS pixel');
        else assert.ok(w > got.frame && w < 2 * got.frame, `as sharp as the limit allows: ${w}`);
    }
});

// The query of the search for a page of results that the action causes, or null when none comes
// in `wait` ms.
async function searchRequest(page, action, wait = 1500) {
    const listing = (r) => {
        const u = new URL(r.url());
        return u.pathname.endsWith('/zelsearch') && u.searchParams.get('limit') === '50';
    };
    const asked = page
        .waitForRequest(listing, { timeout: wait })
        .then((r) => new URL(r.url()).searchParams)
        .catch(() => null);
    await action();
    return asked;
}

test('time bounds: a date alone or without seconds counts, an incomplete one is named', async (t) => {
    const page = await openPage(t, TWO);
    for (const [name, typed, sent] of [
        ['start', '2025-01-02', '2025-01-02T00:00:00Z'],
        ['end', '2025-01-03', '2025-01-03T23:59:59Z'],
        ['end', '2025-01-03 10:05', '2025-01-03T10:05:59Z'],
        ['start', '2025-01-02T06:30:15', '2025-01-02T06:30:15Z'],
    ]) {
        const q = await searchRequest(page, async () => {
            await page.fill(`input[name=${name}]`, typed);
            await page.press(`input[name=${name}]`, 'Enter');
        });
        assert.ok(q, `${typed} searches`);
        assert.equal(q.get(name), sent, typed);
    }
    await listed(page);

    // Incomplete: named, no search, and the old results go.
    for (const [typed, said] of [
        ['2025-01', /From “2025-01” is not complete/],
        ['2025-01-02 10', /From “2025-01-02 10” is not complete/],
        ['2025-02-30', /not a date of the calendar/],
    ]) {
        const q = await searchRequest(page, async () => {
            await page.fill('input[name=start]', typed);
            await page.press('input[name=start]', 'Enter');
        });
        assert.equal(q, null, `${typed}: no search`);
        assert.match(await page.textContent('#search-form .form-error'), said);
        assert.equal(await page.getAttribute('input[name=start]', 'aria-invalid'), 'true');
        assert.equal(await page.$$eval('#search-results li', (l) => l.length), 0);
        assert.match(await page.textContent('#search-count'), /Correct the time range/);
    }

    // A reversed range says so and clears the results it had listed.
    await page.fill('input[name=start]', '');
    await page.fill('input[name=end]', '');
    await page.press('input[name=end]', 'Enter');
    await listed(page);
    const q = await searchRequest(page, async () => {
        await page.fill('input[name=start]', '2025-01-05');
        await page.fill('input[name=end]', '2025-01-04');
        await page.press('input[name=end]', 'Enter');
    });
    assert.equal(q, null);
    assert.match(await page.textContent('#search-form .form-error'), /must not lie after its end/);
    assert.equal(await page.$$eval('#search-results li', (l) => l.length), 0);
    assert.equal(await page.$eval('#search-page', (e) => e.textContent), '');
});

test('results: counts with separators, newest or oldest first, first, last and go-to pages', async (t) => {
    const page = await openPage(t, WORLD);
    const count = await page.textContent('#search-count');
    const m = /^([\d,]+) granules found; 1 to 50 listed\.$/.exec(count);
    assert.ok(m && m[1].includes(','), count);
    const total = Number(m[1].replace(/,/g, ''));
    const pages = Math.ceil(total / 50);
    assert.equal(await page.textContent('#search-page'), `Page 1 of ${pages.toLocaleString('en')}`);
    // Coordinates to a hundredth of a degree.
    for (const text of await page.$$eval('.result-where', (l) => l.map((e) => e.textContent)))
        assert.match(text, /centre \d+(\.\d{1,2})?° [EW], \d+(\.\d{1,2})?° [NS]$/);

    const offsetOf = async (action) => Number((await searchRequest(page, action)).get('offset'));
    assert.equal(await offsetOf(() => page.click('#search-last')), (pages - 1) * 50);
    await listed(page);
    assert.equal(await page.isDisabled('#search-next'), true);
    await page.fill('#search-goto input', '3');
    assert.equal(await offsetOf(() => page.press('#search-goto input', 'Enter')), 100);
    await listed(page);
    assert.equal(new URL(page.url()).searchParams.get('page'), '3');
    assert.equal(await offsetOf(() => page.click('#search-first')), 0);
    await listed(page);

    const starts = () => page.$$eval('.result-times', (l) => l.map((e) => e.textContent.slice(0, 19)));
    const oldest = await starts();
    const q = await searchRequest(page, () => page.selectOption('#search-order', 'newest'));
    assert.equal(q.get('order'), 'newest');
    await listed(page);
    const newest = await starts();
    assert.deepEqual([...newest].sort().reverse(), newest, 'newest first');
    assert.ok(newest[0] > oldest[0], `${newest[0]} after ${oldest[0]}`);
    assert.equal(new URL(page.url()).searchParams.get('order'), 'newest');
});

test("a link brings back the result page, the world map's grid and the flat picture's lines", async (t) => {
    const ctx = await site.chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => ctx.close());
    const page = await ctx.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url())));
    await page.goto(`${site.server.url}?${WORLD}&page=3&grid=30&lines=gc&tab=flat`);
    await listed(page);
    await shown(page, 'flat-img');
    // The first request of each program: what the page asked for before anything was touched.
    const first = (program, more = () => true) =>
        asked.find((u) => u.pathname.endsWith(`/${program}`) && more(u.searchParams)).searchParams;
    assert.equal(first('zelsearch', (q) => q.get('limit') === '50').get('offset'), '100');
    assert.match(await page.textContent('#search-page'), /^Page 3 of /);
    assert.equal(first('zelworld').get('grid'), '30');
    assert.equal(await page.inputValue('#world-form input[name=grid]'), '30');
    assert.equal(first('zelflat').get('grid'), 'gc');
    assert.equal(await page.isChecked('#flat-form input[value=gc]'), true);
});

test('the whole result is exported as CSV and GeoJSON, paged, with progress and a cancel', async (t) => {
    const page = await openPage(t, WORLD, { acceptDownloads: true });
    const total = Number((await page.textContent('#search-count')).split(' ')[0].replace(/,/g, ''));
    assert.ok(total > 2000, 'a result of several export pages');
    const asked = [];
    page.on('request', (r) => {
        const u = new URL(r.url());
        if (u.pathname.endsWith('zelsearch') && u.searchParams.get('limit') === '2000')
            asked.push(Number(u.searchParams.get('offset')));
    });
    const read = async (button) => {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
        return { name: download.suggestedFilename(), text: fs.readFileSync(await download.path(), 'utf8') };
    };
    const csv = await read('#export-csv');
    assert.equal(csv.name, 'granules.csv');
    const lines = csv.text.trimEnd().split('\n');
    assert.equal(lines[0], 'id,collection,start,end,centre_lon,centre_lat,footprint');
    assert.equal(lines.length - 1, Math.min(total, 20000));
    assert.match(lines[1], /^[^,]+,[^,]+,\d{4}-\d\d-\d\dT[\d:]+Z,\d{4}-[^,]+,-?[\d.]+,-?[\d.]+,"(MULTI)?POLYGON\(\(/);
    const want = Array.from({ length: Math.ceil(Math.min(total, 20000) / 2000) }, (_, i) => i * 2000);
    assert.deepEqual(asked, want);
    assert.match(await page.textContent('#export-status'), /^Saved [\d,]+ granules/);

    const geo = await read('#export-geojson');
    const doc = JSON.parse(geo.text);
    assert.equal(doc.type, 'FeatureCollection');
    assert.equal(doc.features.length, Math.min(total, 20000));
    // Every footprint as polygons within -180 … 180, closed, with a bbox.
    for (const f of doc.features) {
        const { type, coordinates, bbox } = f.geometry;
        const polygons = type === 'Polygon' ? [coordinates] : coordinates;
        assert.ok(type === 'Polygon' || (type === 'MultiPolygon' && polygons.length > 1), type);
        assert.equal(bbox.length, 4);
        for (const ring of polygons.flat()) {
            assert.deepEqual(ring[0], ring.at(-1), 'closed ring');
            assert.ok(ring.every(([lon, lat]) => Math.abs(lon) <= 180 && Math.abs(lat) <= 90));
        }
    }
    const f = doc.features[0];
    assert.deepEqual(Object.keys(f.properties).slice(0, 4), ['id', 'collection', 'start', 'end']);

    // While it runs the progress shows; Cancel stops it and says so.
    const release = await holdAnswers(page, 'zelsearch');
    await page.click('#export-csv');
    assert.equal(await page.locator('#export-progress').isVisible(), true);
    assert.match(await page.textContent('#export-status'), /Fetching granules: 0 of [\d,]+/);
    await page.click('#export-cancel');
    await page.waitForFunction(() => document.getElementById('export-status').textContent === 'Export cancelled.');
    assert.equal(await page.locator('#export-progress').isVisible(), false);
    await release();
});

test('the flat world map shows the whole world; coordinates leave the axis labels', async (t) => {
    const q0 = await (async () => {
        const ctx = await site.chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
        t.after(() => ctx.close());
        const page = await ctx.newPage();
        const q = await worldRequest(page, () => page.goto(`${site.server.url}?proj=plate`));
        await shown(page, 'world-img');
        // No white band beyond a pole: the top and bottom rows are sea or land.
        const rows = await page.$eval('#world-img', (img) => {
            const c = document.createElement('canvas');
            [c.width, c.height] = [img.naturalWidth, img.naturalHeight];
            const g = c.getContext('2d');
            g.drawImage(img, 0, 0);
            const white = (y) => {
                const d = g.getImageData(0, y, c.width, 1).data;
                let n = 0;
                for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] === 765) n++;
                return n / c.width;
            };
            return [white(1), white(c.height - 2)];
        });
        assert.ok(rows[0] < 0.2 && rows[1] < 0.2, `white in the top and bottom rows: ${rows}`);
        // The pointer's place under the flat picture, not over its labels.
        await page.click('#tab-flat');
        await shown(page, 'flat-img');
        const at = await pagePoint(page, 'flat-img', 200, 100);
        await page.mouse.move(at.x, at.y);
        await page.waitForSelector('#flat-coords:not([hidden])');
        const coords = await box(page, '#flat-coords');
        const img = await box(page, '#flat-img');
        assert.ok(coords.top >= img.bottom, `coordinates ${JSON.stringify(coords)} below the picture`);
        return q;
    })();
    assert.equal(q0.get('clat'), '0', 'the whole world, pole to pole');
});

test('a map server that cannot be reached is said in words, and the layout stays', async (t) => {
    const page = await openPage(t, TWO);
    const before = await box(page, '#world-frame');
    const list = await box(page, '#search-results');
    await page.route('**/cgi-bin/zelworld*', (route) => route.abort('connectionrefused'));
    await page.click('#zoom-in');
    await page.waitForSelector('#world-message:not([hidden])');
    const text = await page.textContent('#world-message');
    assert.match(text, /could not be reached/);
    assert.doesNotMatch(text, /Failed to fetch|TypeError/);
    const same = (a, b) => Object.keys(a).every((k) => Math.abs(a[k] - b[k]) < 1);
    assert.ok(same(await box(page, '#world-frame'), before), 'the map keeps its place');
    assert.ok(same(await box(page, '#search-results'), list), 'the results keep theirs');
    // The flat picture keeps its place too.
    await page.route('**/cgi-bin/zelflat*', (route) => route.abort('connectionrefused'));
    await page.click('#tab-flat');
    const flat = await box(page, '#flat-frame');
    await page.check('#flat-form input[value=full]');
    await page.waitForSelector('#flat-message:not([hidden])');
    const after = await box(page, '#flat-frame');
    assert.ok(after.right - after.left >= flat.right - flat.left - 1, 'as wide as the picture was');
    assert.ok(after.bottom - after.top >= flat.bottom - flat.top - 1, 'as high as the picture was');
    // So does a search that cannot reach its program.
    await page.route('**/cgi-bin/zelsearch*', (route) => route.abort('connectionrefused'));
    await page.selectOption('#search-order', 'newest');
    await page.waitForFunction(() =>
        /could not be reached/.test(document.getElementById('search-count').textContent),
    );
    assert.doesNotMatch(await page.textContent('#search-count'), /Failed to fetch|TypeError/);
});

test('the world map is drawn filled, with a legend of the layers it shows', async (t) => {
    const page = await openPage(t);
    const q = await worldRequest(page, () => page.click('#zoom-in'));
    assert.equal(q.get('style'), 'filled');
    await shown(page, 'world-img');
    const rows = () => page.$$eval('#layer-legend li', (l) => l.map((e) => e.textContent));
    assert.deepEqual(await rows(), [
        'Land',
        'Sea and lakes',
        'Coastlines',
        'Lakes and rivers',
        'National borders',
        'Internal borders',
        'Grid, every 20°',
    ]);
    // The legend's land and sea are the picture's: at the map's centre (20° N, 10° E, the
    // Sahara) the picture is land.
    const [land, centre] = await page.$eval('#world-img', (img) => {
        const c = document.createElement('canvas');
        [c.width, c.height] = [img.naturalWidth, img.naturalHeight];
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const sw = document.querySelector('#layer-legend li .swatch');
        const d = g.getImageData(Math.trunc(c.width / 2) + 3, Math.trunc(c.height / 2) + 3, 1, 1).data;
        return [getComputedStyle(sw).backgroundColor, `rgb(${d[0]}, ${d[1]}, ${d[2]})`];
    });
    assert.equal(centre, land);
    await page.click('.drop summary');
    await worldRequest(page, () => page.uncheck('input[name=polit]'));
    await shown(page, 'world-img');
    assert.ok(!(await rows()).some((r) => r.includes('borders')), 'borders left out');
    // Without lakes and rivers the lakes are land, and the legend's water is the sea alone.
    await worldRequest(page, () => page.uncheck('input[name=lakriv]'));
    await shown(page, 'world-img');
    assert.equal((await rows())[1], 'Sea');
});
