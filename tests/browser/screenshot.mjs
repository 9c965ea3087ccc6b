// Makes the README's picture of the page: the page of a running server (./zel serve, with the
// default map data and catalogue) in headless Chromium at a laptop's screen size, with a few
// selections, the granules the search finds in them and one result's footprint outlined on the
// world map, the selection and the results beside it, saved as a PNG. Not a test; run by hand
// from this folder:
//
//     node screenshot.mjs http://127.0.0.1:8080/ ../../docs/page.png     (the defaults)

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from './lib/browser.mjs';
import { shown } from './lib/page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const url = process.argv[2] || 'http://127.0.0.1:8080/';
const out = path.resolve(process.argv[3] || path.join(here, '../../docs/page.png'));

const chrome = await startBrowser();
try {
    // The whole page is one screen of this size: the world map with the panel beside it.
    const context = await chrome.browser.newContext({
        viewport: { width: 1440, height: 900 },
        deviceScaleFactor: 1,
    });
    const page = await context.newPage();
    await page.goto(url);
    await shown(page, 'world-img');

    await page.click('.entry summary');
    for (const [form, values] of [
        ['#rect-form', { west: '-10', east: '30', south: '35', north: '60' }],
        ['#rect-form', { west: '160', east: '-150', south: '-30', north: '5' }],
        ['#point-form', { lon: '-74', lat: '40.7' }],
    ]) {
        for (const [name, v] of Object.entries(values))
            await page.fill(`${form} input[name=${name}]`, v);
        await page.click(`${form} button[type=submit]`);
    }
    await page.click('.entry summary');
    // The search's first page drawn on the world map, the first result outlined.
    await page.waitForSelector('#search-collections input', { timeout: 30000 });
    await page.waitForSelector('#search-results li', { timeout: 30000 });
    await page.waitForFunction(
        () => !document.getElementById('search-results').hasAttribute('aria-busy'),
    );
    await page.hover('#search-results li:first-child button');
    await page.waitForTimeout(500);
    await page.screenshot({ path: out });
    console.log(`wrote ${out}`);
    await context.close();
} finally {
    await chrome.close();
}
