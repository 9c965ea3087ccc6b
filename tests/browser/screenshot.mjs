// Makes the README's picture of the page: the page of a running server (./zel serve, with the
// default map data and catalogue) in headless Chromium, with a few selections, the granules the
// search finds in them and one result's footprint outlined, saved as a PNG at half scale. Not a
// test; run by hand from this folder:
//
//     node screenshot.mjs http://127.0.0.1:8080/ ../../docs/page.png     (the defaults)

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from './lib/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const url = process.argv[2] || 'http://127.0.0.1:8080/';
const out = path.resolve(process.argv[3] || path.join(here, '../../docs/page.png'));

// Waits until the <img> shows a picture other than `before`.
async function shown(page, id, before = '') {
    await page.waitForFunction(
        ([id, before]) => {
            const img = document.getElementById(id);
            return !img.hidden && img.complete && img.naturalWidth > 0 && img.src !== before;
        },
        [id, before],
        { timeout: 30000 },
    );
    return page.$eval(`#${id}`, (img) => img.src);
}

const chrome = await startBrowser();
try {
    // Wide enough for the two selection pictures side by side, at their own pixel size so that
    // their one-pixel marks show.
    const context = await chrome.browser.newContext({
        viewport: { width: 1400, height: 860 },
        deviceScaleFactor: 1,
    });
    const page = await context.newPage();
    await page.goto(url);
    for (const id of ['world-img', 'flat-img', 'globe-img']) await shown(page, id);

    let flat = await page.$eval('#flat-img', (i) => i.src);
    for (const [form, values] of [
        ['#rect-form', { west: '-10', east: '30', south: '35', north: '60' }],
        ['#rect-form', { west: '160', east: '-150', south: '-30', north: '5' }],
        ['#point-form', { lon: '-74', lat: '40.7' }],
    ]) {
        for (const [name, v] of Object.entries(values))
            await page.fill(`${form} input[name=${name}]`, v);
        await page.click(`${form} button[type=submit]`);
        flat = await shown(page, 'flat-img', flat);
    }
    // The search's first page, marked on both pictures; the first result outlined.
    await page.waitForSelector('#search-collections input', { timeout: 30000 });
    await page.waitForSelector('#search-results li', { timeout: 30000 });
    await shown(page, 'flat-img', flat);
    await page.hover('#search-results li:first-child button');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: out, fullPage: true });
    console.log(`wrote ${out}`);
    await context.close();
} finally {
    await chrome.close();
}
