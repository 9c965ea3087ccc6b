// The map page in headless Chromium against a real lighttpd running the built programs: the
// world view, selections on the flat, globe and polar pictures, the listed granules outlined, and
// failure pages shown as text. Pictures are checked by reading their pixels in the page.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { formatLonLat, roundDeg, worldPixelToLonLat } from '../../web/js/geo.js';
import { holdAnswers, pagePoint, servePage, showView, shown, worldRequest } from './lib/page.mjs';
import { importCatalogue } from './lib/server.mjs';

const RED = [255, 102, 102, 255];
const BLACK = [0, 0, 0, 255];

const site = servePage();

// A fresh page on the server, with the three pictures drawn and the selection's forms unfolded.
async function openPage(t, viewport = { width: 1300, height: 900 }) {
    const context = await site.chrome.browser.newContext({ viewport });
    t.after(() => context.close());
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    t.after(() => assert.deepEqual(errors, [], 'script errors on the page'));
    await page.goto(site.server.url);
    for (const id of ['world-img', 'flat-img', 'globe-img']) await shown(page, id);
    await unfoldForms(page);
    return page;
}

// Unfolds the selection's forms (folded when the page opens).
async function unfoldForms(page) {
    if (!(await page.$eval('.entry', (d) => d.open))) await page.click('.entry summary');
}

// RGBA of picture pixels [x, y] of an <img>, in the picture's own pixels.
function pixels(page, id, points) {
    return page.$eval(
        `#${id}`,
        (img, points) => {
            const c = document.createElement('canvas');
            c.width = img.naturalWidth;
            c.height = img.naturalHeight;
            const g = c.getContext('2d');
            g.drawImage(img, 0, 0);
            return points.map(([x, y]) => Array.from(g.getImageData(x, y, 1, 1).data));
        },
        points,
    );
}

// A digest of every pixel of an <img>, to tell two pictures apart.
async function pixelDigest(page, id) {
    const all = await page.$eval(`#${id}`, (img) => {
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return Array.from(g.getImageData(0, 0, c.width, c.height).data).join(',');
    });
    return crypto.createHash('sha256').update(all).digest('hex');
}

test('the world picture fills its frame, beside the panel, and has the size it asked for', async (t) => {
    for (const viewport of [
        { width: 1300, height: 900 },
        { width: 700, height: 600 },
    ]) {
        const context = await site.chrome.browser.newContext({ viewport });
        t.after(() => context.close());
        const page = await context.newPage();
        const asked = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
        await page.goto(site.server.url);
        const res = await asked;
        assert.equal(res.status(), 200);
        assert.match(res.headers()['content-type'], /^image\/gif/);
        await shown(page, 'world-img');
        const q = new URL(res.url()).searchParams;
        const got = await page.$eval('#world-img', (img) => ({
            w: img.naturalWidth,
            h: img.naturalHeight,
            frame: img.parentElement.clientWidth,
            alt: img.alt,
        }));
        assert.equal(got.w, Number(q.get('width')));
        assert.equal(got.h, Number(q.get('height')));
        assert.equal(got.w, got.frame, 'the picture is as wide as its frame');
        assert.ok(
            got.w > viewport.width * 0.6,
            `width ${got.w} follows the window ${viewport.width}`,
        );
        assert.match(got.alt, /^Globe centred on 20° N, 10° E, zoom 1/);
    }

    // A window made narrower redraws the picture to the new width.
    const context = await site.chrome.browser.newContext({ viewport: { width: 1300, height: 900 } });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.goto(site.server.url);
    const first = await shown(page, 'world-img');
    const redrawn = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.setViewportSize({ width: 900, height: 700 });
    const width = Number(new URL((await redrawn).url()).searchParams.get('width'));
    await shown(page, 'world-img', first);
    assert.equal(await page.$eval('#world-img', (i) => i.parentElement.clientWidth), width);
    assert.equal(await page.$eval('#world-img', (i) => i.naturalWidth), width);
});

test('zooming and dragging redraw the world picture around the new view', async (t) => {
    const page = await openPage(t);
    const src0 = await page.$eval('#world-img', (i) => i.src);
    const before = await pixelDigest(page, 'world-img');

    const zoomed = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.click('#zoom-in');
    assert.equal(new URL((await zoomed).url()).searchParams.get('zoom'), '1.25');
    const src1 = await shown(page, 'world-img', src0);
    assert.notEqual(await pixelDigest(page, 'world-img'), before, 'zooming in changed the picture');

    // Dragging the map 100 pixels to the right turns the globe so a place further west is in
    // the centre.
    const start = await pagePoint(page, 'world-img', 300, 300);
    const dragged = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 50, start.y, { steps: 3 });
    await page.mouse.move(start.x + 100, start.y, { steps: 3 });
    await page.mouse.up();
    const q = new URL((await dragged).url()).searchParams;
    assert.ok(Number(q.get('clon')) < 10, `centre longitude ${q.get('clon')} moved west`);
    assert.equal(q.get('clat'), '20');
    await shown(page, 'world-img', src1);
    assert.equal(await page.inputValue('input[name=clon]'), q.get('clon'));

    // The wheel zooms out again, the keyboard moves the centre.
    const wheeled = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.mouse.wheel(0, 120);
    assert.equal(new URL((await wheeled).url()).searchParams.get('zoom'), '1');
    await page.focus('#world-frame');
    // Each key against the view before it: arrows move the centre, + = and - zoom.
    let q0 = new URL(page.url()).searchParams;
    for (const [key, name, moved] of [
        ['ArrowUp', 'clat', (now, was) => now > was],
        ['ArrowDown', 'clat', (now, was) => now < was],
        ['ArrowLeft', 'clon', (now, was) => now < was],
        ['ArrowRight', 'clon', (now, was) => now > was],
        ['+', 'zoom', (now, was) => now === was * 1.25],
        ['=', 'zoom', (now, was) => now === Math.round(was * 125) / 100],
        ['-', 'zoom', (now, was) => now === Math.round((was / 1.25) * 100) / 100],
    ]) {
        const keyed = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
        await page.keyboard.press(key);
        const q = new URL((await keyed).url()).searchParams;
        const [now, was] = [Number(q.get(name)), Number(q0.get(name))];
        assert.ok(moved(now, was), `${key}: ${name} ${was} -> ${now}`);
        q0 = q;
    }
});

test('a click on the flat picture adds a point whose crosshair lies at the clicked pixel', async (t) => {
    const page = await openPage(t);
    const src = await page.$eval('#flat-img', (i) => i.src);
    const [x, y] = [400, 120]; // picture pixels inside the map area
    const at = await pagePoint(page, 'flat-img', x, y);
    await page.mouse.click(at.x, at.y);
    await shown(page, 'flat-img', src);
    assert.match(await page.textContent('#selection-list li'), /^Point 1: /);
    const [centre, column, row, beside] = await pixels(page, 'flat-img', [
        [x, y],
        [x, 30],
        [100, y],
        [x - 1, 30],
    ]);
    assert.deepEqual(centre, RED);
    assert.deepEqual(column, RED, 'red column through the clicked pixel');
    assert.deepEqual(row, RED, 'red row through the clicked pixel');
    assert.deepEqual(beside, BLACK, 'black edge beside the red column');

    // The same place is marked on the globe too, since it faces the viewer there.
    assert.match(await page.$eval('#globe-img', (i) => i.alt), /1 selection point/);

    // A click on the globe: its crosshair too crosses at the clicked pixel.
    const globeSrc = await page.$eval('#globe-img', (i) => i.src);
    const [gx, gy] = [290, 190];
    const g = await pagePoint(page, 'globe-img', gx, gy);
    await page.mouse.click(g.x, g.y);
    await shown(page, 'globe-img', globeSrc);
    assert.match(await page.textContent('#selection-list li:nth-child(2)'), /^Point 2: /);
    const [gCentre, gColumn, gRow] = await pixels(page, 'globe-img', [
        [gx, gy],
        [gx, 10],
        [10, gy],
    ]);
    assert.deepEqual([gCentre, gColumn, gRow], [RED, RED, RED]);

    // The north polar view in its place: a click there too.
    const before = await page.$eval('#globe-img', (i) => i.src);
    await showView(page, 'globe-img');
    await page.selectOption('#globe-view', 'north');
    const northSrc = await shown(page, 'globe-img', before);
    assert.match(await page.$eval('#globe-img', (i) => i.alt), /^North polar view with /);
    const [nx, ny] = [330, 160];
    const n = await pagePoint(page, 'globe-img', nx, ny);
    await page.mouse.click(n.x, n.y);
    await shown(page, 'globe-img', northSrc);
    // 80 pixels right of and 90 above the pole: 138° E, about 56° N.
    assert.match(
        await page.textContent('#selection-list li:nth-child(3)'),
        /^Point 3: 138\.\d+° E, 56\.\d+° N/,
    );
    const [nCentre, nColumn, nRow, nBeside] = await pixels(page, 'globe-img', [
        [nx, ny],
        [nx, 480],
        [20, ny],
        [nx + 1, 480],
    ]);
    assert.deepEqual([nCentre, nColumn, nRow, nBeside], [RED, RED, RED, BLACK]);
});

test('a drag draws a rectangle; one entered across 180° is drawn at both map edges', async (t) => {
    const page = await openPage(t);
    let src = await page.$eval('#flat-img', (i) => i.src);
    const a = await pagePoint(page, 'flat-img', 200, 100);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(a.x + 60, a.y + 30, { steps: 4 });
    await page.mouse.move(a.x + 120, a.y + 60, { steps: 4 });
    await page.mouse.up();
    src = await shown(page, 'flat-img', src);
    const items = page.locator('#selection-list li');
    assert.equal(await items.count(), 1);
    assert.equal(await items.first().getAttribute('data-kind'), 'rect');
    assert.match(await items.first().textContent(), /^Rectangle 1: from /);
    // The red outline runs through the drag's corners.
    const [corner1, corner2] = await pixels(page, 'flat-img', [
        [200, 100],
        [320, 160],
    ]);
    assert.deepEqual([corner1, corner2], [RED, RED]);

    // From the keyboard: west 170°, east −170° crosses the 180° meridian.
    await page.fill('#rect-form input[name=west]', '170');
    await page.fill('#rect-form input[name=east]', '-170');
    await page.fill('#rect-form input[name=south]', '-10');
    await page.fill('#rect-form input[name=north]', '10');
    await page.press('#rect-form input[name=north]', 'Enter');
    await shown(page, 'flat-img', src);
    assert.match(await items.nth(1).textContent(), /across the 180° meridian/);
    // Base picture 720 x 360 at (26, 17): latitude 10 is row 17 + 160, longitude ±175 lies at
    // columns 26 + 10 and 26 + 710.
    const [west, east] = await pixels(page, 'flat-img', [
        [26 + 710, 177],
        [26 + 10, 177],
    ]);
    assert.deepEqual([west, east], [RED, RED], 'a piece at each edge of the map');
});

// The test catalogue: 60 "swath" granules an hour apart, small great-circle quadrilaterals in a
// row along 40° N from 60° W, and three "tiles" boxes across 180° on the next day. Their digits
// make the marks' request long enough to go by POST.
function catalogueCsv() {
    const rows = ['id,collection,start,end,footprint'];
    const at = (h, m) => new Date(Date.UTC(2025, 0, 1, h, m)).toISOString().replace('.000', '');
    for (let i = 0; i < 60; i++) {
        const w = (-60 + i + 0.1234).toFixed(4);
        const e = (-60 + i + 0.6234).toFixed(4);
        const ring = `${w} 40.1234, ${e} 40.1234, ${e} 41.1234, ${w} 41.1234`;
        rows.push(`S${String(i).padStart(2, '0')},swath,${at(i, 0)},${at(i, 5)},"${ring}"`);
    }
    for (let i = 0; i < 3; i++)
        rows.push(`T${i},tiles,${at(24 + i, 0)},${at(24 + i, 59)},box 175 ${-5 - i} -175 ${5 + i}`);
    return `${rows.join('\n')}\n`;
}


// A search's request for a page of results (not the coverage of all its matches).
const listing = (r) => r.url().includes('/cgi-bin/zelsearch?srect') && r.url().includes('&limit=');

// Adds the rectangle 61° W to 1° E, 35° N to 45° N from the form, and waits for its search.
async function searchRow(page) {
    await unfoldForms(page);
    const answered = page.waitForResponse(listing);
    for (const [name, v] of Object.entries({ west: '-61', east: '1', south: '35', north: '45' }))
        await page.fill(`#rect-form input[name=${name}]`, v);
    await page.click('#rect-form button');
    return (await answered).json();
}

test('the search lists the granules of the selection a page at a time', async (t) => {
    importCatalogue(site.server, catalogueCsv());
    const page = await openPage(t);
    // The collections come from the catalogue's listing, the only request to zelsearch while the
    // page loads without a selection.
    const asked = [];
    page.on('request', (r) => {
        if (r.url().includes('/cgi-bin/zelsearch')) asked.push(new URL(r.url()).search);
    });
    const listed = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelsearch'));
    await page.reload();
    assert.deepEqual(await (await listed).json(), {
        collections: [{ name: 'swath' }, { name: 'tiles' }],
    });
    await page.waitForSelector('#search-collections input');
    assert.deepEqual(asked, ['?list=collections']);
    assert.deepEqual(await page.$$eval('#search-collections input', (l) => l.map((i) => i.value)), [
        'swath',
        'tiles',
    ]);
    const answer = await searchRow(page);
    assert.equal(answer.total, 60);
    await page.waitForFunction(() => document.querySelectorAll('#search-results li').length === 50);
    assert.equal(await page.textContent('#search-count'), '60 granules found; 1 to 50 listed.');
    assert.equal(await page.textContent('#search-page'), 'Page 1 of 2');
    const first = page.locator('#search-results li:first-child');
    assert.equal(await first.locator('.result-id').textContent(), 'S00');
    assert.equal(
        await first.locator('.result-times').textContent(),
        '2025-01-01 00:00:00 to 2025-01-01 00:05:00 UTC',
    );
    assert.match(
        await first.locator('.result-where').textContent(),
        /^swath, centre 59\.\d+° W, 40\.\d+° N$/,
    );

    // The next page, in the address too.
    const second = page.waitForResponse(listing);
    await page.click('#search-next');
    assert.equal(new URL((await second).url()).searchParams.get('offset'), '50');
    await page.waitForFunction(() => document.querySelectorAll('#search-results li').length === 10);
    assert.equal(await page.textContent('#search-count'), '60 granules found; 51 to 60 listed.');
    assert.equal(await page.isDisabled('#search-next'), true);
    assert.equal(new URL(page.url()).searchParams.get('page'), '2');

    // A time range from 10:00 leaves the granules ending after it, from the first page again.
    const timed = page.waitForResponse(listing);
    await page.fill('#search-form input[name=start]', '2025-01-01T10:00');
    await page.dispatchEvent('#search-form input[name=start]', 'change');
    const tq = new URL((await timed).url()).searchParams;
    assert.deepEqual([tq.get('start'), tq.get('offset')], ['2025-01-01T10:00:00Z', '0']);
    await page.waitForFunction(
        () => document.getElementById('search-count').textContent === '50 granules found.',
    );
    assert.equal(await page.textContent('#search-results li:first-child .result-id'), 'S10');

    // Only the tiles, and a point inside them across 180°: the point's search finds them.
    await page.uncheck('#search-collections input[value=swath]');
    await page.waitForFunction(
        () =>
            document.getElementById('search-count').textContent ===
            'No granules found in the selection.',
    );
    await page.fill('#point-form input[name=lon]', '179');
    await page.fill('#point-form input[name=lat]', '0');
    const tiles = page.waitForResponse(
        (r) => r.url().includes('/cgi-bin/zelsearch') && r.url().includes('spoint=179,0'),
    );
    await page.click('#point-form button');
    const tileQuery = new URL((await tiles).url()).searchParams;
    assert.deepEqual(tileQuery.getAll('collection'), ['tiles']);
    await page.waitForFunction(
        () => document.getElementById('search-count').textContent === '3 granules found.',
    );

    // All of it survives a reload.
    await page.reload();
    await page.waitForFunction(
        () => document.getElementById('search-count').textContent === '3 granules found.',
    );
    assert.equal(await page.isChecked('#search-collections input[value=swath]'), false);
    assert.equal(await page.isChecked('#search-collections input[value=tiles]'), true);
    assert.equal(await page.inputValue('#search-form input[name=start]'), '2025-01-01 10:00:00');

    // A catalogue that cannot be opened: the search says why.
    const file = path.join(site.server.root, 'data', 'catalogue.sqlite');
    fs.renameSync(file, `${file}.away`);
    t.after(() => fs.renameSync(`${file}.away`, file));
    await page.uncheck('#search-collections input[value=tiles]');
    await page.check('#search-collections input[value=tiles]');
    await page.waitForFunction(() =>
        document.getElementById('search-count').textContent.startsWith('The search failed: '),
    );
    assert.match(await page.textContent('#search-count'), /couldn't open the catalogue/);
    assert.equal(await page.locator('#search-results li').count(), 0);
    // Nor can the collections be listed: the panel says why.
    await page.reload();
    await page.waitForFunction(() =>
        document
            .querySelector('#search-collections .hint')
            ?.textContent.startsWith("The catalogue's collections could not be read: "),
    );
    assert.match(
        await page.textContent('#search-collections .hint'),
        /could not be read: couldn't open the catalogue/,
    );
});

test('listed granules are outlined on the pictures, pointed ones highlighted', async (t) => {
    importCatalogue(site.server, catalogueCsv());
    const page = await openPage(t);
    await page.waitForSelector('#search-collections input');
    const answer = await searchRow(page);
    // Each listed granule's footprint is drawn over the pictures by the page; the first one's
    // first vertex, 59.8766° W 40.1234° N, on the flat picture's 720 x 360 base picture.
    const footprints = (id) =>
        page.$eval(`#${id}-overlay`, (svg) => {
            const p = svg.querySelector('path.granule.line');
            return p ? p.getAttribute('d') : '';
        });
    await page.waitForFunction(() => document.querySelector('#flat-overlay path.granule.line'));
    const drawn = await footprints('flat');
    // Half a degree by one, some 1 x 2 pixels: too small to see, so marked at the centre too (a
    // plus of two strokes).
    assert.equal(drawn.split('M').length - 1, 3 * answer.granules.length, 'an outline and a plus');
    const [gx, gy] = /^M([\d.]+) ([\d.]+)/.exec(drawn).slice(1).map(Number);
    assert.ok(
        Math.abs(gx - (26 + (180 - 59.8766) * 2)) < 0.1 &&
            Math.abs(gy - (17 + (90 - 40.1234) * 2)) < 0.1,
        drawn,
    );
    assert.ok(await footprints('globe'), 'outlined on the globe');
    assert.ok(await footprints('world'), 'outlined on the world map');

    // Pointing at a result outlines its footprint on both pictures and the world map; leaving
    // it takes the outline away.
    await page.hover('#search-results li:first-child button');
    const outline = (id) =>
        page.$eval(`#${id}-overlay`, (svg) => {
            const p = svg.querySelector('path.footprint.line');
            return p ? p.getAttribute('d') : null;
        });
    const flatLine = await outline('flat');
    const [fx, fy] = /^M([\d.]+) ([\d.]+)/.exec(flatLine).slice(1).map(Number);
    // Its first vertex, 59.8766° W 40.1234° N, on the flat picture.
    assert.ok(
        Math.abs(fx - (26 + (180 - 59.8766) * 2)) < 0.1 &&
            Math.abs(fy - (17 + (90 - 40.1234) * 2)) < 0.1,
        flatLine,
    );
    assert.ok(await outline('globe'), 'outlined on the globe');
    assert.ok(await outline('world'), 'outlined on the world map');
    await page.focus('#search-form input[name=start]');
    await page.mouse.move(0, 0);
    assert.equal(await outline('flat'), null);
    // Focus does the same from the keyboard.
    await page.focus('#search-results li:nth-child(2) button');
    assert.ok(await outline('flat'));
    // Choosing a result turns the world map to it.
    const turned = await worldRequest(page, () => page.keyboard.press('Enter'));
    assert.deepEqual(
        [turned.get('clon'), turned.get('clat')],
        [
            String(roundDeg(answer.granules[1].center[0])),
            String(roundDeg(answer.granules[1].center[1])),
        ],
    );

    // Switched off, the outlines go.
    await page.uncheck('#show-granules');
    assert.deepEqual(
        [await footprints('flat'), await footprints('globe'), await footprints('world')],
        ['', '', ''],
    );
});

test('keyboard entry: bad numbers are refused with a message, removal keeps the focus', async (t) => {
    const page = await openPage(t);
    await page.fill('#point-form input[name=lon]', '200');
    await page.fill('#point-form input[name=lat]', '10');
    await page.click('#point-form button');
    assert.match(
        await page.textContent('#point-form .form-error'),
        /Longitude must be between -180 and 180/,
    );
    assert.equal(await page.getAttribute('#point-form input[name=lon]', 'aria-invalid'), 'true');
    assert.equal(await page.locator('#selection-list li').count(), 0);

    for (const lon of ['20', '30']) {
        await page.fill('#point-form input[name=lon]', lon);
        await page.click('#point-form button');
    }
    assert.equal(await page.locator('#selection-list li').count(), 2);
    await page.click('#selection-list li:first-child button');
    assert.equal(await page.locator('#selection-list li').count(), 1);
    assert.match(await page.textContent('#selection-list li'), /^Point 1: 30° E, 10° N/);
    assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'Remove Point 1: 30° E, 10° N',
    );
    assert.match(await page.textContent('#selection-status'), /^Removed Point 1: 20° E, 10° N/);
});

test("a program's failure page is shown as a readable message, not a broken picture", async (t) => {
    const page = await openPage(t);
    // zelglobe reads globe.gd when it is there, else the GIF globe.
    for (const name of ['globe', 'globe.gd']) {
        const pic = path.join(site.server.root, 'docs', 'pics', name);
        fs.renameSync(pic, `${pic}.away`);
        t.after(() => fs.renameSync(`${pic}.away`, pic));
    }

    await page.fill('#point-form input[name=lon]', '10');
    await page.fill('#point-form input[name=lat]', '20');
    await page.click('#point-form button');
    await showView(page, 'globe-img');
    const message = page.locator('#globe-message');
    await message.waitFor({ state: 'visible', timeout: 20000 });
    assert.equal(await message.getAttribute('role'), 'alert');
    assert.equal(await page.$eval('#globe-img', (i) => i.hidden), true);
    assert.match(await message.textContent(), /The map could not be drawn:/);
    assert.match(
        await page.textContent('#globe-message .message-reason'),
        /^can't open .*\/pics\/globe$/,
    );
    // The flat picture, which did not fail, still shows the new point.
    await shown(page, 'flat-img');

    // A world view the setup refuses shows the program's own words.
    await showView(page, 'world-img');
    await page.click('#world-form .drop summary');
    await page.fill('input[name=grid]', '30');
    const setup = path.join(site.server.root, 'lib', 'conf', 'SETUP.dat');
    const saved = fs.readFileSync(setup, 'utf8');
    fs.writeFileSync(setup, saved.replace(/^MaxPixels .*$/m, 'MaxPixels 1000'));
    t.after(() => fs.writeFileSync(setup, saved));
    await page.click('#world-form button[type=submit]');
    await page.locator('#world-message').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await page.textContent('#world-message .message-reason'), /^Picture too large: /);
});

// "12.5° E, 40.25° S" back to numbers.
function parseLonLat(text) {
    const m = /^([\d.]+)° ([EW]), ([\d.]+)° ([NS])/.exec(text);
    assert.ok(m, `a position: ${text}`);
    return {
        lon: Number(m[1]) * (m[2] === 'W' ? -1 : 1),
        lat: Number(m[3]) * (m[4] === 'S' ? -1 : 1),
    };
}

// The position the readout of a picture shows with the pointer at page position (x, y).
async function readout(page, id, x, y) {
    await page.mouse.move(x + 1, y);
    await page.mouse.move(x, y);
    await page.locator(`#${id}-coords`).waitFor({ state: 'visible' });
    return page.textContent(`#${id}-coords`);
}

test('the wheel zooms by its size, about the place under the pointer', async (t) => {
    const page = await openPage(t);
    await page.focus('#world-frame');
    const box = await page.locator('#world-frame').boundingBox();
    const at = { x: box.x + box.width / 2 + 150, y: box.y + box.height / 2 - 80 };
    const before = parseLonLat(await readout(page, 'world', at.x, at.y));
    const src = await page.$eval('#world-img', (i) => i.src);

    // A trackpad's thirty small events, about one notch of a mouse wheel, zoom by about 1.25.
    const q = await worldRequest(page, async () => {
        await page.mouse.move(at.x, at.y);
        for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -3.33);
    });
    assert.ok(Math.abs(Number(q.get('zoom')) - 1.25) < 0.02, `zoom ${q.get('zoom')}`);
    await shown(page, 'world-img', src);
    const after = parseLonLat(await readout(page, 'world', at.x, at.y));
    // The centre is drawn in whole degrees, so the place moves by up to half a degree's pixels.
    assert.ok(Math.abs(after.lon - before.lon) < 1.2, `${before.lon} -> ${after.lon}`);
    assert.ok(Math.abs(after.lat - before.lat) < 1.2, `${before.lat} -> ${after.lat}`);
    assert.notEqual(q.get('clon'), '10', 'the centre moved toward the pointer');

    // A wheel counting lines (three of them, one notch) zooms by 1.25 too.
    const lines = await worldRequest(page, () =>
        page.$eval('#world-frame', (f) =>
            f.dispatchEvent(
                new WheelEvent('wheel', {
                    deltaY: -3,
                    deltaMode: 1,
                    bubbles: true,
                    cancelable: true,
                }),
            ),
        ),
    );
    assert.equal(Number(lines.get('zoom')), Math.round(Number(q.get('zoom')) * 125) / 100);
});

test('the wheel scrolls the page over an unfocused map and says how to zoom', async (t) => {
    // Narrow, so that the page is stacked and longer than the window.
    const page = await openPage(t, { width: 800, height: 700 });
    await page.evaluate(() => window.scrollTo(0, 0));
    let asked = 0;
    page.on('request', (r) => r.url().includes('/cgi-bin/zelworld') && asked++);
    const box = await page.locator('#world-frame').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 200);
    await page.waitForFunction(() => window.scrollY > 0);
    assert.equal(await page.isVisible('#world-hint'), true);
    await page.waitForTimeout(400);
    assert.equal(asked, 0, 'no new picture');
    assert.equal(await page.inputValue('#zoom'), '1');

    // With Ctrl held (also what a trackpad's pinch sends) the wheel zooms the map.
    const q = await worldRequest(page, async () => {
        await page.keyboard.down('Control');
        await page.mouse.wheel(0, -100);
        await page.keyboard.up('Control');
    });
    assert.equal(q.get('zoom'), '1.25');
});

test('two fingers pinch the world map about them, one finger moves it', async (t) => {
    const context = await site.chrome.browser.newContext({
        viewport: { width: 1300, height: 900 },
        hasTouch: true,
    });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.goto(site.server.url);
    await shown(page, 'world-img');
    const cdp = await context.newCDPSession(page);
    const box = await page.locator('#world-frame').boundingBox();
    const c = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const touch = (type, points) =>
        cdp.send('Input.dispatchTouchEvent', {
            type,
            touchPoints: points.map(([x, y], id) => ({ x, y, id })),
        });

    const pinched = await worldRequest(page, async () => {
        await touch('touchStart', [
            [c.x - 50, c.y],
            [c.x + 50, c.y],
        ]);
        for (const spread of [60, 80, 100])
            await touch('touchMove', [
                [c.x - spread, c.y],
                [c.x + spread, c.y],
            ]);
        await touch('touchEnd', []);
    });
    assert.equal(pinched.get('zoom'), '2');
    // About the fingers' midpoint, the map's centre: the centre stays, to far below a pixel.
    for (const [name, was] of [
        ['clat', 20],
        ['clon', 10],
    ])
        assert.ok(Math.abs(Number(pinched.get(name)) - was) < 0.05, `${name} ${pinched.get(name)}`);

    const src = await shown(page, 'world-img');
    const moved = await worldRequest(page, async () => {
        await touch('touchStart', [[c.x, c.y]]);
        for (const dx of [20, 40, 60]) await touch('touchMove', [[c.x + dx, c.y]]);
        await touch('touchEnd', []);
    });
    assert.ok(Number(moved.get('clon')) < 10, `centre ${moved.get('clon')} moved west`);
    assert.equal(moved.get('zoom'), '2');
    await shown(page, 'world-img', src);

    // The page itself can still be pinched outside the world map.
    const actions = await page.$$eval('.frame', (frames) =>
        frames.map((f) => [f.id, getComputedStyle(f).touchAction]),
    );
    assert.deepEqual(actions, [
        ['world-frame', 'none'],
        ['flat-frame', 'pinch-zoom'],
        ['globe-frame', 'pinch-zoom'],
    ]);
    assert.doesNotMatch(
        await page.getAttribute('meta[name=viewport]', 'content'),
        /user-scalable|maximum-scale/,
    );
});

test('while a picture is drawn the old one stays, dimmed, under a spinner', async (t) => {
    const page = await openPage(t);
    const src = await page.$eval('#world-img', (i) => i.src);
    const release = await holdAnswers(page, 'zelworld');
    await page.click('#zoom-in');
    await page.waitForFunction(() =>
        document.getElementById('world-frame').classList.contains('busy'),
    );
    await page.waitForTimeout(300); // the dimming fades in
    const busy = await page.$eval('#world-frame', (f) => ({
        spinner: getComputedStyle(f.querySelector('.spinner')).display,
        opacity: Number(getComputedStyle(f.querySelector('img')).opacity),
        hidden: f.querySelector('img').hidden,
        src: f.querySelector('img').src,
    }));
    assert.equal(busy.spinner, 'block');
    assert.ok(busy.opacity < 1, `opacity ${busy.opacity}`);
    assert.equal(busy.hidden, false);
    assert.equal(busy.src, src, 'the old picture until the new one arrives');
    await release();
    await shown(page, 'world-img', src);
    await page.waitForFunction(
        () => !document.getElementById('world-frame').classList.contains('busy'),
    );
    assert.equal(
        await page.$eval('#world-frame .spinner', (s) => getComputedStyle(s).display),
        'none',
    );
});

test('every picture shows the position under the pointer, the one a click adds', async (t) => {
    const page = await openPage(t);
    await page.check('input[name=tool][value=select]');
    for (const [id, x, y] of [
        ['flat', 400, 120],
        ['globe', 290, 190],
        ['world', 500, 200],
    ]) {
        const at = await pagePoint(page, `${id}-img`, x, y);
        const text = await readout(page, id, at.x, at.y);
        const n = await page.locator('#selection-list li').count();
        await page.mouse.click(at.x, at.y);
        await page.locator(`#selection-list li:nth-child(${n + 1})`).waitFor();
        assert.equal(
            await page.textContent(`#selection-list li:nth-child(${n + 1}) span`),
            `Point ${n + 1}: ${text}`,
            id,
        );
    }
    // Off the globe's disc there is no position.
    const off = await pagePoint(page, 'globe-img', 3, 3);
    await page.mouse.move(off.x, off.y);
    assert.equal(await page.isHidden('#globe-coords'), true);
});

test('points and rectangles are selected on the world map at any zoom and drawn over it', async (t) => {
    const page = await openPage(t);
    await page.fill('#zoom', '8');
    const src = await page.$eval('#world-img', (i) => i.src);
    const view = await worldRequest(page, () => page.press('#zoom', 'Enter'));
    await shown(page, 'world-img', src);
    await page.check('input[name=tool][value=select]');
    const w = {
        proj: view.get('proj'),
        width: Number(view.get('width')),
        height: Number(view.get('height')),
        clat: Number(view.get('clat')),
        clon: Number(view.get('clon')),
        zoom: Number(view.get('zoom')),
    };
    // Near the centre, where zoom 8 shows about 0.02° a pixel: the click's own arithmetic.
    const [x, y] = [Math.trunc(w.width / 2) + 37, Math.trunc(w.height / 2) - 21];
    const want = worldPixelToLonLat(w, x, y);
    const flatSrc = await page.$eval('#flat-img', (i) => i.src);
    const at = await pagePoint(page, 'world-img', x, y);
    const flatAsked = page.waitForRequest((r) => r.url().includes('/cgi-bin/zelflat'));
    await page.mouse.click(at.x, at.y);
    assert.equal(
        new URL((await flatAsked).url()).searchParams.get('spoint'),
        `${want.lon},${want.lat}`,
    );
    await shown(page, 'flat-img', flatSrc);
    assert.equal(
        await page.textContent('#selection-list li span'),
        `Point 1: ${formatLonLat(want.lon, want.lat)}`,
    );
    // The page draws the point's cross over the world map, centred on the clicked pixel.
    // (The program's sine table puts a place up to a third of a pixel off its exact spot.)
    const cross = await page.$eval('#world-overlay path.selection.line', (p) =>
        p.getAttribute('d'),
    );
    const [cx, cy] = /^M([\d.]+) ([\d.]+)H/.exec(cross).slice(1).map(Number);
    assert.ok(Math.abs(cx + 11 - (x + 0.5)) < 0.5 && Math.abs(cy - (y + 0.5)) < 0.5, cross);

    // A drag draws a rectangle from the corner further left, outlined over the map.
    const b = await pagePoint(page, 'world-img', x + 120, y + 60);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(b.x - 60, b.y - 30, { steps: 3 });
    await page.mouse.move(b.x, b.y, { steps: 3 });
    await page.mouse.up();
    await page.locator('#selection-list li:nth-child(2)').waitFor();
    const corner = worldPixelToLonLat(w, x + 120, y + 60);
    assert.equal(
        await page.textContent('#selection-list li:nth-child(2) span'),
        `Rectangle 2: from ${formatLonLat(want.lon, want.lat)} to ${formatLonLat(corner.lon, corner.lat)}`,
    );
    const outline = await page.$eval('#world-overlay path.selection.line', (p) =>
        p.getAttribute('d'),
    );
    assert.match(outline, /^M[\d.]+ [\d.]+(L[\d.]+ [\d.]+)+M/, 'an outline, then the cross');
});

test('a drag across 180° on the world map is outlined as dragged and selects the band across it', async (t) => {
    const page = await openPage(t);
    await page.fill('#world-form input[name=clon]', '180');
    const src = await page.$eval('#world-img', (i) => i.src);
    const view = await worldRequest(page, () =>
        page.press('#world-form input[name=clon]', 'Enter'),
    );
    await shown(page, 'world-img', src);
    await page.check('input[name=tool][value=select]');
    const w = Object.fromEntries(
        ['width', 'height', 'clat', 'clon', 'zoom'].map((k) => [k, Number(view.get(k))]),
    );
    w.proj = view.get('proj');
    // From east of 180° to west of it, right to left, so that the press is not the west corner.
    const [cx, cy] = [Math.trunc(w.width / 2), Math.trunc(w.height / 2)];
    const [from, to] = [
        [cx + 40, cy - 30],
        [cx - 50, cy + 20],
    ];
    const a = await pagePoint(page, 'world-img', ...from);
    const b = await pagePoint(page, 'world-img', ...to);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 4 });
    const drawn = await page.$eval('#world-box', (e) => {
        // The box's inside spans the drag; its border lies outside.
        const r = e.getBoundingClientRect();
        const [bx, by] = [e.clientLeft, e.clientTop];
        return {
            hidden: e.hidden,
            left: r.left,
            top: r.top,
            right: r.right - 2 * bx,
            bottom: r.bottom - 2 * by,
        };
    });
    assert.equal(drawn.hidden, false);
    for (const [k, v] of Object.entries({ left: b.x, top: a.y, right: a.x, bottom: b.y }))
        assert.ok(Math.abs(drawn[k] - v) <= 1, `${k} ${drawn[k]}, want ${v}`);
    const flatAsked = page.waitForRequest((r) => r.url().includes('/cgi-bin/zelflat'));
    await page.mouse.up();
    const east = worldPixelToLonLat(w, ...from);
    const west = worldPixelToLonLat(w, ...to);
    assert.ok(west.lon > 0 && east.lon < 0, `${west.lon} to ${east.lon}`);
    assert.equal(
        new URL((await flatAsked).url()).searchParams.get('srect'),
        `${west.lon},${east.lat},${east.lon},${west.lat}`,
    );
    assert.match(await page.textContent('#selection-list li span'), /across the 180° meridian/);
});

test('on a phone the selection pictures fit the width, and a click marks its pixel', async (t) => {
    const page = await openPage(t, { width: 390, height: 844 });
    await showView(page, 'flat-img');
    const sizes = await page.$eval('#flat-img', (img) => ({
        shown: img.getBoundingClientRect().width,
        natural: img.naturalWidth,
        scroller: img.closest('.scroller').clientWidth,
        scrollable: img.closest('.scroller').scrollWidth,
    }));
    assert.ok(sizes.shown < sizes.natural && sizes.shown <= 390, JSON.stringify(sizes));
    assert.ok(sizes.scrollable <= sizes.scroller, 'nothing to scroll sideways');

    // A click on the far part of the picture, shown smaller, marks the clicked pixel.
    const [x, y] = [650, 120];
    await page.$eval('#flat-img', (img) => img.scrollIntoView({ block: 'center' }));
    const box = await page.locator('#flat-img').boundingBox();
    const k = box.width / sizes.natural;
    const src = await page.$eval('#flat-img', (i) => i.src);
    await page.mouse.click(box.x + (x + 0.5) * k, box.y + (y + 0.5) * k);
    await shown(page, 'flat-img', src);
    const [centre, column] = await pixels(page, 'flat-img', [
        [x, y],
        [x, 30],
    ]);
    assert.deepEqual([centre, column], [RED, RED]);
});

test('the world form says what is wrong instead of correcting it', async (t) => {
    const page = await openPage(t);
    await page.click('#world-form .drop summary'); // the layers and the grid step
    let asked = 0;
    page.on('request', (r) => r.url().includes('/cgi-bin/zelworld') && asked++);
    for (const [name, value, message] of [
        ['clat', '95', 'Centre latitude must be a number between -90 and 90'],
        ['clon', '', 'Centre longitude must be a number between -180 and 180'],
        ['zoom', '50', 'Zoom must be a number between 1 and 20'],
        ['grid', '7.5', 'Grid step must be a whole number between 0 and 90'],
    ]) {
        const field = `#world-form [name=${name}]`;
        const was = await page.inputValue(field);
        await page.fill(field, value);
        await page.click('#world-form button[type=submit]');
        assert.equal(await page.textContent('#world-form .form-error'), `${message}.`);
        assert.equal(await page.getAttribute(field, 'aria-invalid'), 'true');
        assert.equal(await page.inputValue(field), value, 'the value stays as typed');
        assert.equal(await page.evaluate(() => document.activeElement.name), name);
        await page.waitForTimeout(500);
        assert.equal(asked, 0, `nothing drawn from a wrong ${name}`);
        // The right value again: the view on screen, so nothing new is drawn either.
        await page.fill(field, was);
        assert.equal(await page.textContent('#world-form .form-error'), '');
    }

    // A gesture draws the view on screen and writes it into the form, so a complaint about the
    // values it replaced goes with them.
    await page.fill('#world-form [name=clat]', '95');
    await page.fill('#world-form [name=grid]', '7.5');
    await page.click('#world-form button[type=submit]');
    const drawn = page.waitForRequest((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.click('#zoom-in');
    const q = new URL((await drawn).url()).searchParams;
    assert.deepEqual([q.get('clat'), q.get('grid')], ['20', '20']);
    const fields = ['clat', 'grid'].map((n) => page.inputValue(`#world-form [name=${n}]`));
    assert.deepEqual(await Promise.all(fields), ['20', '20']);
    assert.equal(await page.textContent('#world-form .form-error'), '');
    assert.equal(await page.locator('#world-form [aria-invalid=true]').count(), 0);

    // "Remove all" keeps the keyboard in the list.
    await page.fill('#point-form input[name=lon]', '20');
    await page.fill('#point-form input[name=lat]', '10');
    await page.click('#point-form button');
    await page.focus('#clear-selections');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#selection-list li').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list-heading');
});

test('the address keeps the view, the selection and the pictures for reload, back and links', async (t) => {
    const page = await openPage(t);
    let src = await page.$eval('#world-img', (i) => i.src);
    await page.click('#zoom-in');
    src = await shown(page, 'world-img', src);
    await showView(page, 'flat-img');
    await page.check('#flat-form input[value=gc]');
    await showView(page, 'globe-img');
    await page.selectOption('#globe-view', 'north');
    for (const lon of ['20', '-30.5']) {
        await page.fill('#point-form input[name=lon]', lon);
        await page.fill('#point-form input[name=lat]', '10');
        await page.click('#point-form button');
    }
    await page.waitForFunction(
        () => new URL(location.href).searchParams.getAll('sel').length === 2,
    );
    const link = page.url();

    const expectState = async (p, points) => {
        await p.waitForFunction(
            (n) => document.querySelectorAll('#selection-list li').length === n,
            points.length,
        );
        for (const [i, text] of points.entries())
            assert.equal(await p.textContent(`#selection-list li:nth-child(${i + 1}) span`), text);
        assert.equal(await p.inputValue('#zoom'), '1.25');
        assert.equal(await p.inputValue('#globe-view'), 'north');
        assert.equal(await p.isChecked('#flat-form input[value=gc]'), true);
    };
    const both = ['Point 1: 20° E, 10° N', 'Point 2: 30.5° W, 10° N'];

    const reloaded = page.waitForRequest((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.reload();
    assert.equal(new URL((await reloaded).url()).searchParams.get('zoom'), '1.25');
    await expectState(page, both);

    await page.goBack();
    await expectState(page, both.slice(0, 1));
    await page.goForward();
    await expectState(page, both);

    // A shared link opens the same page elsewhere.
    const context = await site.chrome.browser.newContext({ viewport: { width: 1300, height: 900 } });
    t.after(() => context.close());
    const other = await context.newPage();
    const flatAsked = other.waitForRequest((r) => r.url().includes('/cgi-bin/zelflat'));
    await other.goto(link);
    const q = new URL((await flatAsked).url()).searchParams;
    assert.deepEqual(q.getAll('spoint'), ['20,10', '-30.5,10']);
    assert.equal(q.get('grid'), 'gc');
    await expectState(other, both);

    // A link whose projection the page does not offer (mistyped, or from elsewhere) opens on the
    // default projection rather than on an empty choice the program refuses.
    const worldAsked = other.waitForRequest((r) => r.url().includes('/cgi-bin/zelworld'));
    await other.goto(`${site.server.url}?proj=merc&clat=20&clon=10&zoom=3`);
    assert.equal(new URL((await worldAsked).url()).searchParams.get('proj'), 'ortho');
    await shown(other, 'world-img');
    assert.equal(await other.inputValue('#world-form select[name=proj]'), 'ortho');
});
