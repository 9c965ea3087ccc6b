// Helpers of the page tests that drive the map page in the browser.

import { after, before } from 'node:test';
import { startBrowser } from './browser.mjs';
import { startServer } from './server.mjs';

// A web server with the built programs and a browser for the tests of one file: started before
// them (then `setup(server)`, which may make a catalogue) and stopped after them. The returned
// object holds them, as {server, chrome}, once started.
export function servePage(setup = () => {}) {
    const site = {};
    before(async () => {
        site.server = await startServer();
        await setup(site.server);
        site.chrome = await startBrowser();
    });
    after(async () => {
        try {
            if (site.chrome) await site.chrome.close();
        } finally {
            if (site.server) await site.server.stop();
        }
    });
    return site;
}

// Waits until the <img> shows a picture other than `before` (a blob URL), and returns its URL.
export async function shown(page, id, before = '') {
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

// Shows the map view that holds the picture `id` (world-…, flat-…, globe-…).
export async function showView(page, id) {
    const name = id.split('-')[0];
    const tab = page.locator(`#tab-${name}`);
    if ((await tab.getAttribute('aria-selected')) !== 'true') await tab.click();
}

// The page position of picture pixel (x, y) of an <img> shown at its own size, its view shown
// and the picture scrolled into view.
export async function pagePoint(page, id, x, y) {
    await showView(page, id);
    const img = page.locator(`#${id}`);
    await img.scrollIntoViewIfNeeded();
    const box = await img.boundingBox();
    return { x: box.x + x + 0.5, y: box.y + y + 0.5 };
}

// The query of the zelworld request that `action` causes.
export async function worldRequest(page, action) {
    const asked = page.waitForResponse((r) => r.url().includes('/cgi-bin/zelworld'));
    await action();
    return new URL((await asked).url()).searchParams;
}

// Holds every answer of `program` until the returned function is called.
export async function holdAnswers(page, program) {
    let release;
    const gate = new Promise((r) => (release = r));
    const held = [];
    await page.route(`**/cgi-bin/${program}*`, (route) => {
        // A request the page cancelled meanwhile cannot be continued; that is no fault.
        held.push(gate.then(() => route.continue()).catch(() => {}));
    });
    return async () => {
        release();
        await Promise.all(held);
        await page.unroute(`**/cgi-bin/${program}*`);
    };
}
