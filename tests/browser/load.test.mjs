// Load checks of real servers on loopback, bounded in count and time, printing the rates reached:
// 500 requests, 16 at a time, to one server; then two servers behind nginx as their load balancer,
// sharing one catalogue on a throwaway PostgreSQL: 5,000 requests 32 at a time, then one server
// stopped while requests are under way. The requests are spread over the four programs (GET and
// POST) and every base picture: each picture must be complete and of the size asked for, each
// search a JSON answer.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { readGif } from './lib/gif.mjs';
import {
    fetchAnswer,
    makeCatalogue,
    startBalanced,
    startPostgres,
    startServer,
} from './lib/server.mjs';

const TOTAL = 500;
const CONCURRENCY = 16;
const FARM_TOTAL = 5000;
const FARM_CONCURRENCY = 32;
const FARM_STOP_PHASE = 2000;
const CATALOGUE_DAYS = '3'; // about 900 simulated granules
const DEADLINE_MS = 150000; // each run stops here even if answers are slow

let server;
let flat; // the zelflat base picture of pics.json
let globes; // the zelglobe base pictures of pics.json
before(async () => {
    server = await startServer();
    makeCatalogue(path.join(server.root, 'data', 'catalogue.sqlite'), CATALOGUE_DAYS);
    const pics = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'pics', 'pics.json'), 'utf8'),
    );
    flat = Object.values(pics).find((p) => p.program === 'zelflat');
    globes = Object.values(pics).filter((p) => p.program === 'zelglobe');
});
after(async () => {
    if (server) await server.stop();
});

// A picture answer of the given size, complete: null, or what is wrong.
const picture = (width, height) => (a) => {
    if (a.status !== 200 || !a.type.startsWith('image/gif'))
        return `${a.status} ${a.type} ${a.body.toString('utf8', 0, 300)}`;
    const gif = readGif(a.body);
    if (!gif.ok || gif.width !== width || gif.height !== height || gif.trailing !== 0)
        return `incomplete or wrong picture ${JSON.stringify(gif).slice(0, 200)}`;
    return null;
};

// A search answer: JSON with the count of all matches and at most `limit` granules. Searches that
// found some are counted, so that a run can tell it searched a filled catalogue.
let searchesFound = 0;
const searchAnswer = (limit) => (a) => {
    if (a.status !== 200 || !a.type.startsWith('application/json'))
        return `${a.status} ${a.type} ${a.body.toString('utf8', 0, 300)}`;
    let answer;
    try {
        answer = JSON.parse(a.body.toString('utf8'));
    } catch (err) {
        return `no JSON: ${err.message}`;
    }
    if (!Number.isInteger(answer.total) || !Array.isArray(answer.granules))
        return `no total or granules: ${a.body.toString('utf8', 0, 200)}`;
    if (answer.granules.length > limit) return `${answer.granules.length} granules for ${limit}`;
    if (answer.total > 0) searchesFound++;
    return null;
};

// Request number i: which program, how, and how its answer is checked.
function request(i) {
    const kind = i % 6;
    if (kind < 2) {
        const proj = kind === 0 ? 'ortho' : 'plate';
        const width = 300 + (i % 7) * 50;
        const height = 200 + (i % 3) * 50;
        const q =
            `proj=${proj}&width=${width}&height=${height}&clat=${(i % 181) - 90}&clon=${(i % 361) - 180}` +
            `&zoom=${1 + (i % 4)}&grid=${(i % 4) * 15}&lakriv=yes&polit=yes&trans=${i % 2 ? 'yes' : 'no'}`;
        return { url: `cgi-bin/zelworld?${q}`, check: picture(width, height) };
    }
    const marks = [];
    for (let k = 0; k < 3 + (i % 4); k++)
        marks.push(`spoint=${((i * 7 + k * 40) % 360) - 180},${((k * 25) % 180) - 90}`);
    marks.push(`srect=${(i % 300) - 150},40,${(i % 300) - 120},-20`, 'srect=170,10,-170,-10');
    if (kind === 5) {
        const limit = 10 + (i % 3) * 20;
        return {
            url: `cgi-bin/zelsearch?${marks.join('&')}&limit=${limit}&offset=${i % 4}`,
            check: searchAnswer(limit),
        };
    }
    // The flat answer carries margins of 26 and 17 pixels around the base picture.
    const flatPicture = picture(flat.width + 52, flat.height + 34);
    if (kind === 2) {
        return {
            url: `cgi-bin/zelflat?map=${flat.file}&grid=${i % 2 ? 'full' : 'gc'}&${marks.join('&')}`,
            check: flatPicture,
        };
    }
    if (kind === 3) {
        const g = globes[Math.floor(i / 6) % globes.length];
        const settings =
            `map=${g.file}&projection=${g.projection}&radius=${g.radius}&centerlat=${g.centerlat}` +
            `&centerlon=${g.centerlon}&width=${g.width}&height=${g.height}`;
        return {
            url: `cgi-bin/zelglobe?${settings}&${marks.join('&')}`,
            check: picture(g.width, g.height),
        };
    }
    // More marks than a query may carry: the form body of a POST.
    const many = [];
    for (let k = 0; k < 120; k++) many.push(`gmark=${k * 3 - 180},${(k % 60) - 30}`);
    return {
        url: 'cgi-bin/zelflat',
        body: `map=${flat.file}&${many.join('&')}`,
        check: flatPicture,
    };
}

// Sends requests from to to - 1 (request(i)) to url, `concurrency` at a time, each answer
// checked; at(i) is called as request i is sent. Stops sending at the deadline. Returns
// {done, failures: [{i, why, sent, ended}], seconds}, the times from Date.now().
async function runLoad(url, from, to, concurrency, at = () => {}) {
    const started = Date.now();
    const failures = [];
    let next = from;
    let done = 0;
    async function worker() {
        while (next < to && Date.now() - started < DEADLINE_MS) {
            const i = next++;
            at(i);
            const r = request(i);
            const sent = Date.now();
            const fail = (why) =>
                failures.push({
                    i,
                    why: `${r.url.slice(0, 120)}: ${why}`,
                    sent,
                    ended: Date.now(),
                });
            const init = r.body
                ? {
                      method: 'POST',
                      body: r.body,
                      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
                  }
                : {};
            try {
                const why = r.check(await fetchAnswer(url + r.url, init));
                if (why) fail(why);
            } catch (err) {
                fail(err.message);
            }
            done++;
        }
    }
    await Promise.all(Array.from({ length: concurrency }, worker));
    return { done, failures, seconds: (Date.now() - started) / 1000 };
}

// Resolves once nothing accepts connections on the loopback port any more.
async function refused(port) {
    for (;;) {
        const open = await new Promise((resolve) => {
            const sock = net.connect(port, '127.0.0.1');
            sock.once('connect', () => {
                sock.destroy();
                resolve(true);
            });
            sock.once('error', () => resolve(false));
        });
        if (!open) return;
        await new Promise((r) => setTimeout(r, 20));
    }
}

// Prints one line of figures for a run.
function report(what, run, concurrency) {
    console.log(
        `${what}: ${run.done} requests at concurrency ${concurrency} in ${run.seconds.toFixed(2)} ` +
            `s: ${(run.done / run.seconds).toFixed(1)} requests per second, ` +
            `${run.failures.length} failed`,
    );
}

test(`${TOTAL} requests at concurrency ${CONCURRENCY} all answered`, async () => {
    searchesFound = 0;
    const run = await runLoad(server.url, 0, TOTAL, CONCURRENCY);
    report('load check', run, CONCURRENCY);
    assert.equal(run.done, TOTAL, `only ${run.done} of ${TOTAL} answered within the deadline`);
    assert.deepEqual(run.failures.slice(0, 5), [], `${run.failures.length} failed answers`);
    assert.ok(searchesFound > 0, 'no search found a granule');
});

test(`${FARM_TOTAL} requests at concurrency ${FARM_CONCURRENCY} to two servers behind a load balancer, sharing a catalogue on PostgreSQL, all answered; one stopped while answering, none failed once it was gone`, async (t) => {
    const pg = startPostgres();
    t.after(() => pg.stop());
    makeCatalogue(pg.dsn, CATALOGUE_DAYS);
    const farm = await startBalanced({ catalogueDsn: pg.dsn });
    t.after(() => farm.stop());
    const [first, second] = farm.backends;

    searchesFound = 0;
    const both = await runLoad(farm.url, 0, FARM_TOTAL, FARM_CONCURRENCY);
    report('balanced load check, both servers', both, FARM_CONCURRENCY);
    assert.equal(both.done, FARM_TOTAL, `only ${both.done} of ${FARM_TOTAL} answered in time`);
    assert.deepEqual(both.failures.slice(0, 5), [], `${both.failures.length} failed answers`);
    assert.ok(searchesFound > 0, 'no search found a granule');
    const shares = [first.accessCount(), second.accessCount()];
    console.log(`answered by the first server ${shares[0]}, by the second ${shares[1]}`);
    assert.ok(Math.min(...shares) > FARM_TOTAL / 4, `the servers' shares: ${shares}`);

    // Then the first server is stopped while requests are under way: it stops taking
    // connections and finishes what it has. The balancer finds it gone on its next connection
    // there and sends that request on to the second server. A request the first server had
    // taken when it stopped may be lost with it (nginx ends a few on a graceful stop); every
    // request sent once it is gone must be answered.
    const from = FARM_TOTAL;
    const to = FARM_TOTAL + FARM_STOP_PHASE;
    let stopAt = { i: -1, time: Infinity };
    let goneAt = { i: Infinity, time: Infinity };
    let stopped = null;
    let next = from;
    const run = await runLoad(farm.url, from, to, FARM_CONCURRENCY, (i) => {
        next = i + 1;
        if (i === from + FARM_STOP_PHASE / 4) {
            stopAt = { i, time: Date.now() };
            stopped = first.halt();
            // Gone once its port refuses connections.
            refused(new URL(first.url).port).then(() => (goneAt = { i: next, time: Date.now() }));
        }
    });
    await stopped;
    report('balanced load check, one server stopped', run, FARM_CONCURRENCY);
    console.log(
        `the first server stopped at request ${stopAt.i} and was gone from request ${goneAt.i}; ` +
            `lost in the stop: ${run.failures.map((f) => f.i).join(' ') || 'none'}`,
    );
    assert.equal(run.done, FARM_STOP_PHASE, `only ${run.done} of ${FARM_STOP_PHASE} answered`);
    const outside = run.failures.filter((f) => f.ended < stopAt.time || f.sent >= goneAt.time);
    assert.deepEqual(outside.slice(0, 5), [], `${outside.length} failed outside the stop`);
    // The balancer saw the stopped server go and sent on what followed.
    assert.match(farm.errorLog(), / while (connecting to|reading response header from) upstream/);
});
