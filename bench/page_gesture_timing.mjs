// The time from the end of a drag on the world map to its new picture on screen, in headless
// Chromium against a real server run from a build folder: 20 drags of the globe at 1280 × 800,
// each timed from the pointer's release to the load of the picture it asks for, at zooms 1, 4
// and 20. Prints the median and the worst of each.
//
//   node bench/page_gesture_timing.mjs BUILD_DIR
//
// The programs come from BUILD_DIR (ZELWORLD_BIN and the others of tests/browser/lib/server.mjs
// are set from it); the browser tests' node modules must be installed (npm ci in tests/browser).

import path from 'node:path';
import { startBrowser } from '../tests/browser/lib/browser.mjs';
import { shown } from '../tests/browser/lib/page.mjs';
import { startServer } from '../tests/browser/lib/server.mjs';

const build = path.resolve(process.argv[2] || 'build-release');
const programs = {
    ZELWORLD_BIN: 'zelworld/zelworld',
    ZELGLOBE_BIN: 'zelglobe/zelglobe',
    ZELFLAT_BIN: 'zelflat/zelflat',
    ZELSEARCH_BIN: 'zelsearch/zelsearch',
    MKCATALOGUE_BIN: 'tools/mkcatalogue/mkcatalogue',
    MKWDBTILE_BIN: 'tools/mkwdbtile/mkwdbtile',
    MKBASEPICS_BIN: 'tools/mkbasepics/mkbasepics',
};
for (const [name, rel] of Object.entries(programs)) process.env[name] ??= path.join(build, rel);

const DRAGS = 20;

function summary(times) {
    const s = [...times].sort((a, b) => a - b);
    const h = Math.floor(s.length / 2);
    const median = s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
    return `median ${median.toFixed(0)} ms, worst ${s.at(-1).toFixed(0)} ms`;
}

const server = await startServer();
const chrome = await startBrowser();
try {
    const ctx = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await ctx.newPage();
    for (const zoom of [1, 4, 20]) {
        await page.goto(`${server.url}?zoom=${zoom}`);
        await shown(page, 'world-img');
        // The page's clock: the release of the pointer, and each load of the world picture.
        await page.evaluate(() => {
            window.gestureTimes = { up: 0, loads: [] };
            const times = window.gestureTimes;
            const frame = document.getElementById('world-frame');
            frame.addEventListener('pointerup', () => (times.up = performance.now()), true);
            const img = document.getElementById('world-img');
            img.addEventListener('load', () => times.loads.push(performance.now()));
        });
        const r = await page.locator('#world-frame').boundingBox();
        const c = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
        const times = [];
        for (let i = 0; i < DRAGS; i++) {
            const before = await page.$eval('#world-img', (img) => img.src);
            const dx = i % 2 ? -60 : 60;
            await page.mouse.move(c.x, c.y);
            await page.mouse.down();
            await page.mouse.move(c.x + dx / 2, c.y + 10, { steps: 3 });
            await page.mouse.move(c.x + dx, c.y + 20, { steps: 3 });
            await page.mouse.up();
            await shown(page, 'world-img', before);
            const g = await page.evaluate(() => window.gestureTimes);
            times.push(g.loads.at(-1) - g.up);
        }
        console.log(`zoom ${zoom}: ${DRAGS} drags, ${summary(times)}`);
    }
    await ctx.close();
} finally {
    await chrome.close();
    await server.stop();
}
