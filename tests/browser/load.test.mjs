// A short load check of the real server on loopback: 500 requests, 16 at a time, spread over the
// three programs (GET and POST) and every base picture, each answer a complete GIF of the size
// asked for. Bounded in count and time; prints the rate reached.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { readGif } from './lib/gif.mjs';
import { fetchAnswer, startServer } from './lib/server.mjs';

const TOTAL = 500;
const CONCURRENCY = 16;
const DEADLINE_MS = 150000; // the whole run stops here even if answers are slow

let server;
let flat; // the zelflat base picture of pics.json
let globes; // the zelglobe base pictures of pics.json
before(async () => {
    server = await startServer();
    const pics = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'pics', 'pics.json'), 'utf8'),
    );
    flat = Object.values(pics).find((p) => p.program === 'zelflat');
    globes = Object.values(pics).filter((p) => p.program === 'zelglobe');
});
after(async () => {
    if (server) await server.stop();
});

// Request number i: which program, how, and the picture size its answer must have.
function request(i) {
    const kind = i % 5;
    if (kind < 2) {
        const proj = kind === 0 ? 'ortho' : 'plate';
        const width = 300 + (i % 7) * 50;
        const height = 200 + (i % 3) * 50;
        const q =
            `proj=${proj}&width=${width}&height=${height}&clat=${(i % 181) - 90}&clon=${(i % 361) - 180}` +
            `&zoom=${1 + (i % 4)}&grid=${(i % 4) * 15}&lakriv=yes&polit=yes&trans=${i % 2 ? 'yes' : 'no'}`;
        return { url: `cgi-bin/zelworld?${q}`, width, height };
    }
    const marks = [];
    for (let k = 0; k < 3 + (i % 4); k++)
        marks.push(`spoint=${((i * 7 + k * 40) % 360) - 180},${((k * 25) % 180) - 90}`);
    marks.push(`srect=${(i % 300) - 150},40,${(i % 300) - 120},-20`, 'srect=170,10,-170,-10');
    // The flat answer carries margins of 26 and 17 pixels around the base picture.
    const [flatWidth, flatHeight] = [flat.width + 52, flat.height + 34];
    if (kind === 2) {
        return {
            url: `cgi-bin/zelflat?map=${flat.file}&grid=${i % 2 ? 'full' : 'gc'}&${marks.join('&')}`,
            width: flatWidth,
            height: flatHeight,
        };
    }
    if (kind === 3) {
        const g = globes[Math.floor(i / 5) % globes.length];
        const settings =
            `map=${g.file}&projection=${g.projection}&radius=${g.radius}&centerlat=${g.centerlat}` +
            `&centerlon=${g.centerlon}&width=${g.width}&height=${g.height}`;
        return {
            url: `cgi-bin/zelglobe?${settings}&${marks.join('&')}`,
            width: g.width,
            height: g.height,
        };
    }
    // More marks than a query may carry: the form body of a POST.
    const many = [];
    for (let k = 0; k < 120; k++) many.push(`gmark=${k * 3 - 180},${(k % 60) - 30}`);
    return {
        url: 'cgi-bin/zelflat',
        body: `map=${flat.file}&${many.join('&')}`,
        width: flatWidth,
        height: flatHeight,
    };
}

test(`${TOTAL} requests at concurrency ${CONCURRENCY} all answer complete pictures`, async () => {
    const started = Date.now();
    const failures = [];
    let next = 0;
    let done = 0;
    async function worker() {
        while (next < TOTAL && Date.now() - started < DEADLINE_MS) {
            const i = next++;
            const r = request(i);
            const init = r.body
                ? {
                      method: 'POST',
                      body: r.body,
                      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
                  }
                : {};
            try {
                const a = await fetchAnswer(server.url + r.url, init);
                const gif = readGif(a.body);
                if (a.status !== 200 || !a.type.startsWith('image/gif')) {
                    failures.push(
                        `${r.url.slice(0, 120)}: ${a.status} ${a.type} ${a.body.toString('utf8', 0, 300)}`,
                    );
                } else if (
                    !gif.ok ||
                    gif.width !== r.width ||
                    gif.height !== r.height ||
                    gif.trailing !== 0
                ) {
                    failures.push(
                        `${r.url.slice(0, 120)}: incomplete or wrong picture ${JSON.stringify(gif).slice(0, 200)}`,
                    );
                }
            } catch (err) {
                failures.push(`${r.url.slice(0, 120)}: ${err.message}`);
            }
            done++;
        }
    }
    await Promise.all(Array.from({ length: CONCURRENCY }, worker));
    const seconds = (Date.now() - started) / 1000;
    console.log(
        `load check: ${done} requests at concurrency ${CONCURRENCY} in ${seconds.toFixed(2)} s: ` +
            `${(done / seconds).toFixed(1)} requests per second, ${failures.length} failed`,
    );
    assert.equal(
        done,
        TOTAL,
        `only ${done} of ${TOTAL} requests answered within ${DEADLINE_MS / 1000} s`,
    );
    assert.deepEqual(failures.slice(0, 5), [], `${failures.length} failed answers`);
});
