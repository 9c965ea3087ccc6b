// The GIF encoder's sample pictures decoded by Chromium: each is shown as an image, drawn onto a
// canvas and read back, and must give exactly its colours, with transparent pixels fully clear.
// GIFWRITE_SAMPLES_BIN names the program that writes the samples.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser } from './browser/lib/browser.mjs';

let dir;
let session;

before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gifwrite-chromium-'));
    execFileSync(process.env.GIFWRITE_SAMPLES_BIN, [dir]);
    session = await startBrowser();
});

after(async () => {
    if (session) await session.close();
    fs.rmSync(dir, { recursive: true, force: true });
});

test('Chromium decodes every sample to its exact colours', async () => {
    const page = await session.browser.newPage();
    const list = fs.readFileSync(path.join(dir, 'list.txt'), 'latin1').trim().split('\n');
    for (const line of list) {
        const [name, w, h] = line.split(' ');
        const gif = fs.readFileSync(path.join(dir, `${name}.gif`)).toString('base64');
        const want = fs.readFileSync(path.join(dir, `${name}.rgba`));
        const got = Buffer.from(
            await page.evaluate(
                async ({ gif, w, h }) => {
                    const img = new Image();
                    img.src = `data:image/gif;base64,${gif}`;
                    await img.decode();
                    const canvas = document.createElement('canvas');
                    canvas.width = w;
                    canvas.height = h;
                    const ctx = canvas.getContext('2d');
                    ctx.drawImage(img, 0, 0);
                    return Array.from(ctx.getImageData(0, 0, w, h).data);
                },
                { gif, w: Number(w), h: Number(h) },
            ),
        );
        assert.equal(got.length, want.length, name);
        for (let k = 0; k < want.length; k += 4) {
            const clear = want[k + 3] === 0;
            const same = clear
                ? got[k + 3] === 0
                : got[k] === want[k] &&
                  got[k + 1] === want[k + 1] &&
                  got[k + 2] === want[k + 2] &&
                  got[k + 3] === 255;
            if (!same) {
                const p = k / 4;
                assert.fail(
                    `${name}: pixel ${p % w},${Math.floor(p / w)} is ${[...got.subarray(k, k + 4)]}` +
                        `, want ${[...want.subarray(k, k + 4)]}`,
                );
            }
        }
    }
    await page.close();
});
