// Hostile clients against a real web server (ZEL_SERVER: lighttpd, nginx or Apache, started by
// web/serve.sh) and nginx as the load balancer in front of two of them: bodies the programs do not
// read, clients that send their requests slowly, symbolic links out of the documents, methods
// other than GET and POST, and web/serve.sh killed with its server still running. Each attack
// must leave ordinary requests answered, by every server alike.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { readGif } from './lib/gif.mjs';
import { makeCatalogue, SERVER, startBalanced, startServer, WEB_DIR } from './lib/server.mjs';

let farm; // two servers behind the balancer
let server; // the first of them, asked directly
before(async () => {
    farm = await startBalanced({ count: 2 });
    [server] = farm.backends;
    for (const b of farm.backends)
        makeCatalogue(path.join(b.root, 'data', 'catalogue.sqlite'), '1');
});
after(async () => {
    if (farm) await farm.stop();
});

// Where the ordinary requests come from while an attacker on 127.0.0.1 holds connections: every
// server limits connections per client address, and those limits must not meet the ordinary
// clients, which are other people.
const ATTACKER = '127.0.0.1';
const ORDINARY = '127.0.0.2';

// One request through node's http client (which, unlike fetch, sends a body with any method and
// binds a source address): resolves to {status, headers, body}, or {error} when the connection
// breaks before a whole answer.
function exchange(url, { method = 'GET', headers = {}, body, localAddress = ORDINARY } = {}) {
    return new Promise((resolve) => {
        const req = http.request(url, { method, headers, localAddress, agent: false });
        req.setTimeout(20000, () => req.destroy(new Error('no answer within 20 s')));
        req.on('response', (res) => {
            const parts = [];
            res.on('data', (d) => parts.push(d));
            res.on('end', () =>
                resolve({
                    status: res.statusCode,
                    headers: res.headers,
                    body: Buffer.concat(parts),
                }),
            );
            res.on('error', (err) => resolve({ error: err.message }));
        });
        req.on('error', (err) => resolve({ error: err.message }));
        req.end(body);
    });
}

const SEARCH = 'cgi-bin/zelsearch?srect=-170,80,170,-80&limit=5';
const LISTING = 'cgi-bin/zelsearch?list=collections';
const WORLD = 'cgi-bin/zelworld?proj=plate&width=40&height=20&clat=0&clon=0';

// What is wrong with an ordinary answer, or null: a search's JSON, a picture, the page.
function ordinaryFault(what, a) {
    if (a.error) return `${what}: ${a.error}`;
    if (a.status !== 200) return `${what}: ${a.status} ${a.body.toString('utf8', 0, 200)}`;
    if (what.includes('zelsearch')) {
        try {
            JSON.parse(a.body.toString('utf8'));
        } catch {
            return `${what}: no JSON`;
        }
    }
    if (what.includes('zelworld') && readGif(a.body).width !== 40) return `${what}: no picture`;
    return null;
}

// Requests a program never reads a body for, yet the server hands it one: a GET with a body and
// POSTs of a type that is not a form.
const unreadBodies = [
    ['a GET with 200 KB of body', LISTING, 'GET', 'text/plain', 200 * 1024],
    ['a 60 KB text POST to zelsearch', LISTING, 'POST', 'text/plain', 60 * 1024],
    ['a 200 KB JSON POST to zelworld', WORLD, 'POST', 'application/json', 200 * 1024],
].map(([what, target, method, type, size]) => ({ what, target, method, type, size }));
const sendUnread = (base, r) =>
    exchange(base + r.target, {
        method: r.method,
        headers: { 'Content-Type': r.type, 'Content-Length': String(r.size) },
        body: Buffer.alloc(r.size, 'x'),
    });

test('a body the program does not read is taken from the server, not left to break its answer', async () => {
    for (const r of unreadBodies) {
        const a = await sendUnread(server.url, r);
        assert.ok(!a.error, `${r.what}: ${a.error}`);
        // The program answers as without the body, or the server refuses the request as bad:
        // never a failure of the server's own (502 Bad Gateway) or a broken connection.
        assert.ok([200, 400, 411, 413, 500].includes(a.status), `${r.what}: ${a.status}`);
        assert.ok(a.status < 500 || /QV_Cgi failure/.test(a.body), `${r.what}: ${a.body}`);
    }
});

test('a stream of requests with unread bodies leaves every server behind the balancer in service', async () => {
    let streaming = true;
    const bad = [];
    const stream = (async () => {
        // Five a second for six seconds, against a backend left out for 10 s on one failure.
        for (let i = 0; i < 30; i++) {
            bad.push(sendUnread(farm.url, unreadBodies[i % unreadBodies.length]));
            await new Promise((r) => setTimeout(r, 200));
        }
        await Promise.all(bad);
        streaming = false;
    })();
    const faults = [];
    let searches = 0;
    const searcher = async () => {
        while (streaming) {
            const target = searches++ % 2 ? SEARCH : LISTING;
            const why = ordinaryFault(target, await exchange(farm.url + target));
            if (why) faults.push(why);
        }
    };
    await Promise.all([stream, searcher(), searcher()]);
    assert.ok(searches > 20, `only ${searches} searches`);
    assert.deepEqual(faults.slice(0, 5), [], `${faults.length} of ${searches} searches failed`);
});

// Opens a connection from 127.0.0.1 that sends its request slowly: the request line and then a
// header line every `every` ms (a slow head), or a whole head and then a few bytes of its
// 60,000-byte body every `every` ms (a slow body, to a program). Resolves as soon as it is
// connected to {closed: promise of the ms from its start to the server's close, end()}.
function slowClient(url, { body = false, every = 2000, stallAfter = Infinity } = {}) {
    const { hostname, port } = new URL(url);
    return new Promise((resolve) => {
        const started = Date.now();
        const sock = net.connect({ host: hostname, port: Number(port), localAddress: ATTACKER });
        let timer;
        let sent = 0;
        let open = true;
        const closed = new Promise((r) =>
            sock.once('close', () => {
                open = false;
                clearInterval(timer);
                r(Date.now() - started);
            }),
        );
        sock.on('error', () => {});
        sock.on('data', () => {});
        const connected = () =>
            resolve({ closed, isOpen: () => open, end: () => sock.destroy() });
        sock.once('connect', () => {
            const head = body
                ? 'POST /cgi-bin/zelflat HTTP/1.1\r\nHost: x\r\n' +
                  'Content-Type: application/x-www-form-urlencoded\r\n' +
                  'Content-Length: 60000\r\n\r\nmap=x'
                : 'GET / HTTP/1.1\r\nHost: x\r\n';
            sock.write(head);
            timer = setInterval(() => {
                if (++sent > stallAfter) return;
                sock.write(body ? '&a=1' : `X-Slow-${sent}: 1\r\n`);
            }, every);
            connected();
        });
        sock.once('error', connected);
    });
}

// 500 slow clients on one address hold connections to `url`; meanwhile ordinary requests from
// another address are all answered, and each kind of slow client is cut off within a time
// limit: a head that comes a line every 10 s, a body that stops coming.
async function holdAndAnswer(url, ordinary) {
    const limited = [
        slowClient(url, { every: 10000 }),
        slowClient(url, { body: true, every: 1000, stallAfter: 1 }),
    ];
    const slow = [];
    for (let i = 0; i < 500; i++) slow.push(slowClient(url, { body: i % 10 === 0 }));
    const held = await Promise.all(slow);
    try {
        // The slow clients are there as the ordinary requests go out; the time limits cut them
        // off only some seconds later.
        const open = held.filter((c) => c.isOpen()).length;
        assert.ok(open >= 450, `only ${open} of the slow clients were held`);
        const answers = await Promise.all(ordinary.map((t) => exchange(url + t)));
        const faults = answers.map((a, k) => ordinaryFault(ordinary[k], a)).filter(Boolean);
        assert.deepEqual(faults, [], 'ordinary requests beside 500 slow clients');
        // Held past 40 s counts as held without end.
        const closedWithin = (c) => {
            let timer;
            const late = new Promise((r) => (timer = setTimeout(() => r(Infinity), 40000)));
            return Promise.race([c.closed, late]).finally(() => clearTimeout(timer));
        };
        const [head, body] = await Promise.all((await Promise.all(limited)).map(closedWithin));
        assert.ok(head < 30000, `a head sent a line every 10 s was held ${head} ms`);
        assert.ok(body < 30000, `a body that stopped coming was held ${body} ms`);
    } finally {
        for (const c of held) c.end();
        for (const c of await Promise.all(limited)) c.end();
    }
}

const ordinaryRequests = [
    '',
    'js/geo.js',
    WORLD,
    WORLD.replace('clon=0', 'clon=5'),
    SEARCH,
    LISTING,
];

test('ordinary requests are answered while 500 slow clients hold connections, and slow ones are cut off', async () => {
    await holdAndAnswer(server.url, ordinaryRequests);
});

test('the balancer answers ordinary requests while 500 slow clients hold connections to it', async () => {
    await holdAndAnswer(farm.url, ordinaryRequests);
});

test('one client address has 64 requests under way at the balancer, 128 at nginx and Apache; others are served', async () => {
    // lighttpd has no limit per address.
    const limits = [[farm.url, 64], ...(SERVER === 'lighttpd' ? [] : [[server.url, 128]])];
    for (const [url, limit] of limits) {
        const held = [];
        for (let i = 0; i < limit; i++) held.push(await slowClient(url, { body: true }));
        try {
            // Each counts once the server has its head.
            await new Promise((r) => setTimeout(r, 500));
            const refused = await exchange(url + LISTING, { localAddress: ATTACKER });
            // nginx answers 429; Apache's limit counts connections and closes one more at once.
            if (SERVER === 'apache' && url === server.url)
                assert.match(refused.error ?? '', /socket hang up|ECONNRESET/, `${url}: one more of the same address`);
            else assert.equal(refused.status, 429, `${url}: one more of the same address`);
            const served = await exchange(url + LISTING);
            assert.equal(ordinaryFault(LISTING, served), null, `${url}: another address`);
        } finally {
            for (const c of held) c.end();
        }
    }
});

test('symbolic links that leave the documents are not followed; the page still is served', async (t) => {
    const docs = path.join(server.root, 'docs');
    const links = {
        'passwd-link': '/etc/passwd',
        'setup-link': path.join(server.root, 'lib', 'conf', 'SETUP.dat'),
        'etc-link': '/etc',
        'root-link': server.root,
    };
    for (const [name, target] of Object.entries(links))
        fs.symlinkSync(target, path.join(docs, name));
    t.after(() => {
        for (const name of Object.keys(links)) fs.rmSync(path.join(docs, name), { force: true });
    });
    const outside = ['passwd-link', 'setup-link', 'etc-link/passwd', 'root-link/lib/conf/SETUP.dat'];
    for (const target of outside) {
        const a = await exchange(server.url + target);
        assert.ok([403, 404].includes(a.status), `${target}: ${a.status}`);
        assert.doesNotMatch(a.body.toString(), /root:|VornaDistribDir/, target);
    }
    for (const target of ['', 'pics/pics.json', 'js/geo.js']) {
        const a = await exchange(server.url + target);
        assert.equal(a.status, 200, target);
    }
});

test('a root named through a symbolic link above it serves its page', async (t) => {
    const real = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-real-'));
    fs.chmodSync(real, 0o755);
    const link = `${real}-link`;
    fs.symlinkSync(real, link);
    t.after(() => {
        fs.rmSync(link, { force: true });
        fs.rmSync(real, { recursive: true, force: true });
    });
    const host = '127.0.0.1';
    const port = await new Promise((resolve) => {
        const s = net.createServer().listen(0, host, () => {
            const { port: p } = s.address();
            s.close(() => resolve(p));
        });
    });
    const args = ['--root', link, '--host', host, '--port', String(port)];
    spawnSync(path.join(WEB_DIR, 'install.sh'), args, { encoding: 'utf8' });
    const serving = spawn(path.join(WEB_DIR, 'serve.sh'), ['--root', link, '--server', SERVER], {
        stdio: ['ignore', 'ignore', 'pipe'],
    });
    const ended = new Promise((r) => serving.once('exit', r));
    t.after(async () => {
        serving.kill('SIGTERM');
        await ended;
    });
    await new Promise((resolve) => {
        let said = '';
        serving.stderr.on('data', (d) => {
            said += d;
            if (/serving http/.test(said)) resolve();
        });
        serving.once('exit', resolve);
    });
    const a = await exchange(`http://${host}:${port}/`, { localAddress: host });
    assert.equal(a.status, 200);
    assert.match(a.body.toString(), /<html/i);
});

test('HEAD is answered as GET without the body, TRACE not at all, a chunked body read or refused', async () => {
    const pics = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'pics', 'pics.json'), 'utf8'),
    );
    const flat = Object.values(pics).find((p) => p.program === 'zelflat');
    const g = Object.values(pics).find((p) => p.program === 'zelglobe');
    const globe =
        `cgi-bin/zelglobe?map=${g.file}&projection=${g.projection}&radius=${g.radius}` +
        `&centerlat=${g.centerlat}&centerlon=${g.centerlon}&width=${g.width}&height=${g.height}`;
    for (const target of [WORLD, LISTING, `cgi-bin/zelflat?map=${flat.file}&spoint=1,2`, globe]) {
        const got = await exchange(server.url + target);
        const head = await exchange(server.url + target, { method: 'HEAD' });
        assert.equal(got.status, 200, `GET ${target}: ${got.body.toString('utf8', 0, 300)}`);
        assert.equal(head.status, 200, `HEAD ${target}`);
        assert.equal(head.headers['content-type'], got.headers['content-type'], target);
        assert.equal(head.body.length, 0, target);
    }

    const trace = await exchange(server.url, { method: 'TRACE', headers: { 'X-Echo': 'secret' } });
    assert.ok([405, 501].includes(trace.status), `TRACE: ${trace.status}`);
    assert.doesNotMatch(trace.body.toString(), /secret/);

    // A form sent in chunks, its length unsaid: lighttpd and nginx read it whole and pass it on
    // with its length; Apache, which would hand it on as no body at all, asks for the length.
    const chunked = await exchange(server.url + 'cgi-bin/zelflat', {
        method: 'POST',
        headers: {
            'Content-Type': 'application/x-www-form-urlencoded',
            'Transfer-Encoding': 'chunked',
        },
        body: `map=${flat.file}&spoint=10,20`,
    });
    if (SERVER === 'apache') {
        assert.equal(chunked.status, 411, chunked.body.toString('utf8', 0, 300));
    } else {
        assert.equal(chunked.status, 200, chunked.body.toString('utf8', 0, 300));
        assert.equal(readGif(chunked.body).width, flat.width + 52);
    }
});

// The processes of the given sessions, as "pid command" texts.
function sessionProcesses(sessions) {
    const found = [];
    for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        let stat;
        try {
            stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        } catch {
            continue; // ended meanwhile
        }
        // pid (command) state ppid pgrp session ...: the command may hold spaces and parentheses.
        const [, command, rest] = /^\d+ \((.*)\) (.*)$/s.exec(stat);
        if (sessions.includes(Number(rest.split(' ')[3]))) found.push(`${pid} ${command}`);
    }
    return found;
}

const gone = (pid) => {
    try {
        process.kill(pid, 0);
        return false;
    } catch {
        return true;
    }
};

test('web/serve.sh and every process of its server end together, whichever is killed and how', async (t) => {
    // The server's own process is the last session started; nginx passes requests to fcgiwrap,
    // started just before it, whose workers are its children.
    const targets = ['serve.sh', 'server', ...(SERVER === 'nginx' ? ['fcgiwrap'] : [])];
    for (const who of targets) {
        for (const signal of ['SIGTERM', 'SIGKILL']) {
            const s = await startServer();
            const file = path.join(s.root, 'run', 'serve.groups');
            const sessions = fs.readFileSync(file, 'utf8').split(/\s+/).filter(Boolean).map(Number);
            t.after(() => s.stop());
            assert.ok(sessionProcesses(sessions).length > 0, 'no server processes found');
            const target = {
                'serve.sh': s.pid,
                server: sessions.at(-1),
                fcgiwrap: sessions.at(-2),
            };
            process.kill(target[who], signal);
            let left;
            for (let waited = 0; waited < 150; waited++) {
                left = sessionProcesses(sessions);
                if (left.length === 0 && gone(s.pid)) break;
                await new Promise((r) => setTimeout(r, 100));
            }
            // What is left is ended here, so that a failure leaves nothing running.
            for (const p of left) {
                try {
                    process.kill(Number(p.split(' ')[0]), 'SIGKILL');
                } catch {
                    // ended meanwhile
                }
            }
            assert.deepEqual(left.slice(0, 5), [], `${signal} to ${who}: ${left.length} left`);
            assert.ok(gone(s.pid), `${signal} to ${who}: web/serve.sh still runs`);
        }
    }
});
