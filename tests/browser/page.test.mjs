// The map page in headless Chromium against a real lighttpd running the built programs: the
// world view, selections on the flat, globe and polar pictures, granule marks by POST, and
// failure pages shown as text. Pictures are checked by reading their pixels in the page.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser } from './lib/browser.mjs';
import { startServer } from './lib/server.mjs';

const RED = [255, 102, 102, 255];
const BLACK = [0, 0, 0, 255];
const YELLOW = [255, 255, 0, 255];

let server;
let chrome;

before(async () => {
    server = await startServer();
    chrome = await startBrowser();
});

after(async () => {
    try {
        if (chrome) await chrome.close();
    } finally {
        if (server) await server.stop();
    }
});

// A fresh page on the server, with the three pictures drawn.
async function openPage(t, viewport = { width: 1300, height: 900 }) {
    const context = await chrome.browser.newContext({ viewport });
    t.after(() => context.close());
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    t.after(() => assert.deepEqual(errors, [], 'script errors on the page'));
    await page.goto(server.url);
    for (const id of ['world-img', 'flat-img', 'globe-img']) await shown(page, id);
    return page;
}

// Waits until the <img> shows a picture other than `before` (a blob URL), and returns its URL.
async function shown(page, id, before = '') {
    await page.waitForFunction(
        ([id, before]) => {
            const img = document.getElementById(id);
            return !img.hidden && img.complete && img.naturalWidth > 0 && img.src !== before;
        },
        [id, before],
        { timeout: 20000 },
    );
    return page.$eval(`#${id}`, (img) => img.src);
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

// The page position of picture pixel (x, y) of an <img> shown at its own size, scrolled into view.
async function pagePoint(page, id, x, y) {
    const img = page.locator(`#${id}`);
    await img.scrollIntoViewIfNeeded();
    const box = await img.boundingBox();
    return { x: box.x + x + 0.5, y: box.y + y + 0.5 };
}

test('the world picture fills the window width and has the size it asked for', async (t) => {
    for (const viewport of [
        { width: 1300, height: 900 },
        { width: 700, height: 600 },
    ]) {
        const context = await chrome.browser.newContext({ viewport });
        t.after(() => context.close());
        const page = await context.newPage();
        const asked = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
        await page.goto(server.url);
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
            got.w > viewport.width * 0.8,
            `width ${got.w} follows the window ${viewport.width}`,
        );
        assert.match(got.alt, /^Globe centred on 20° N, 10° E, zoom 1/);
    }

    // A window made narrower redraws the picture to the new width.
    const context = await chrome.browser.newContext({ viewport: { width: 1300, height: 900 } });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.goto(server.url);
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
    const keyed = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await page.keyboard.press('ArrowUp');
    assert.ok(Number(new URL((await keyed).url()).searchParams.get('clat')) > 20);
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

test('granule marks are sent by POST when the request grows long', async (t) => {
    const page = await openPage(t);
    const src = await page.$eval('#flat-img', (i) => i.src);
    const posted = page.waitForRequest((r) => r.url().endsWith('/cgi-bin/zelflat'));
    await page.check('#show-granules');
    const req = await posted;
    assert.equal(req.method(), 'POST');
    assert.equal(req.headers()['content-type'], 'application/x-www-form-urlencoded');
    await shown(page, 'flat-img', src);
    const catalogue = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'granules.json'), 'utf8'),
    );
    const pairs = new URLSearchParams(req.postData());
    assert.equal(pairs.getAll('gmark').length, catalogue.granules.length);
    // The first granule's mark: yellow at its place on the 720 x 360 base picture.
    const g = catalogue.granules[0];
    const x = 26 + Math.trunc((g.lon + 180) * 2);
    const y = 17 + Math.trunc((90 - g.lat) * 2);
    assert.deepEqual((await pixels(page, 'flat-img', [[x, y]]))[0], YELLOW);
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
        const pic = path.join(server.root, 'docs', 'pics', name);
        fs.renameSync(pic, `${pic}.away`);
        t.after(() => fs.renameSync(`${pic}.away`, pic));
    }

    await page.fill('#point-form input[name=lon]', '10');
    await page.fill('#point-form input[name=lat]', '20');
    await page.click('#point-form button');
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
    await page.fill('input[name=grid]', '30');
    const setup = path.join(server.root, 'lib', 'conf', 'SETUP.dat');
    const saved = fs.readFileSync(setup, 'utf8');
    fs.writeFileSync(setup, saved.replace(/^MaxPixels .*$/m, 'MaxPixels 1000'));
    t.after(() => fs.writeFileSync(setup, saved));
    await page.click('#world-form button[type=submit]');
    await page.locator('#world-message').waitFor({ state: 'visible', timeout: 20000 });
    assert.match(await page.textContent('#world-message .message-reason'), /^Picture too large: /);
});
