// The installation under a real web server (ZEL_SERVER: lighttpd, nginx or Apache, each started
// by web/serve.sh): the programs run in their own folder as an unprivileged user, so zelworld's
// relative ../lib/conf/SETUP.dat is the root's setup file; only the page and the programs are
// served; a client reaches neither the environment the programs trust nor a body past the limit;
// picture answers carry a validator and a lifetime, failure pages neither, and nginx answers a
// repeated picture from its cache.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';
import { readGif } from './lib/gif.mjs';
import {
    fetchAnswer,
    makeCatalogue,
    startBalanced,
    startServer,
    WEB_DIR,
} from './lib/server.mjs';

let server;
before(async () => {
    server = await startServer();
});
after(async () => {
    if (server) await server.stop();
});

// A zelworld request of its own for each use: nginx keeps answers, so a URL asked before may be
// answered without the program.
let worldRequests = 0;
function worldUrl(width = 360) {
    worldRequests++;
    return `cgi-bin/zelworld?proj=plate&width=${width}&height=180&clat=0&clon=${worldRequests}`;
}

// Replaces the root's setup file for one test: the programs read it on every request.
function changeSetup(t, edit) {
    const setup = path.join(server.root, 'lib', 'conf', 'SETUP.dat');
    const saved = fs.readFileSync(setup, 'utf8');
    t.after(() => fs.writeFileSync(setup, saved));
    fs.writeFileSync(setup, edit(saved));
    return () => fs.writeFileSync(setup, saved);
}
const nowhere = (setup) =>
    setup.replace(/^VornaDistribDir .*$/m, `VornaDistribDir ${server.root}/nowhere`);

// Sends a request exactly as written (no normalising of its path) and returns {status, text} of
// the answer, all of it or, with headOnly, its head without waiting for the rest.
function rawExchange(request, { headOnly = false } = {}) {
    const { port } = new URL(server.url);
    return new Promise((resolve, reject) => {
        const sock = net.connect(port, '127.0.0.1');
        let text = '';
        sock.setTimeout(20000, () =>
            sock.destroy(new Error(`no answer to ${request.slice(0, 80)}`)),
        );
        sock.on('connect', () => sock.write(request));
        sock.on('data', (d) => {
            text += d.toString('latin1');
            if (headOnly && text.includes('\r\n\r\n')) sock.destroy();
        });
        sock.on('error', reject);
        sock.on('close', () => {
            const m = /^HTTP\/1\.[01] (\d{3})/.exec(text);
            if (!m) reject(new Error(`no status line: ${JSON.stringify(text.slice(0, 200))}`));
            else resolve({ status: Number(m[1]), text });
        });
    });
}
const rawGet = (target) =>
    rawExchange(`GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);

test("zelworld finds its tile file through the root's setup file, read relative to its folder", async (t) => {
    const ok = await fetchAnswer(server.url + worldUrl());
    assert.equal(ok.status, 200, ok.body.toString());
    assert.deepEqual([readGif(ok.body).width, readGif(ok.body).height], [360, 180]);

    // Point the setup file elsewhere: zelworld must follow it, so it read this very file.
    changeSetup(t, nowhere);
    const moved = await fetchAnswer(server.url + worldUrl());
    assert.equal(moved.status, 500);
    assert.match(moved.type, /^text\/plain/);
    assert.match(
        moved.body.toString(),
        new RegExp(`^Dying gasp: +couldn't open map \`${server.root}/nowhere/WDBTILE'$`, 'm'),
    );
});

test('only the page and the installed programs are served', async () => {
    fs.writeFileSync(path.join(server.root, 'cgi-bin', 'notes.txt'), 'not for clients');
    fs.writeFileSync(path.join(server.root, 'tmp', 'notes.txt'), 'not for clients');
    const secrets = /not for clients|VornaDistribDir|server\.port|fastcgi_pass|LoadModule|WDBTILE/;
    for (const target of [
        '/cgi-bin/notes.txt',
        '/cgi-bin/',
        '/cgi-bin/nothing',
        '/cgi-bin/zelworld/more',
        '/cgi-bin/zelworld.bak',
        '/lib/conf/SETUP.dat',
        '/data/WDBTILE',
        '/tmp/notes.txt',
        '/conf/nginx.conf',
        '/conf/apache.conf',
        '/conf/lighttpd.conf',
        '/log/',
        '/run/',
        '/install.sh',
        '/serve.sh',
        '/nginx.conf.in',
        // Paths that climb out of the documents, as written and encoded.
        '/../lib/conf/SETUP.dat',
        '/cgi-bin/../lib/conf/SETUP.dat',
        '/cgi-bin/%2e%2e/lib/conf/SETUP.dat',
        '/pics/../../lib/conf/SETUP.dat',
        '/pics/%2e%2e/%2e%2e/tmp/notes.txt',
        '/cgi-bin/..%2fcgi-bin/notes.txt',
    ]) {
        const a = await rawGet(target);
        assert.ok([400, 403, 404].includes(a.status), `${target}: ${a.status}`);
        assert.doesNotMatch(a.text, secrets, target);
    }
    // The page and its pictures are served with their types.
    for (const [url, type] of [
        ['', /^text\/html/],
        ['js/geo.js', /^text\/javascript/],
        ['pics/pics.json', /^application\/json/],
    ]) {
        const a = await fetchAnswer(server.url + url);
        assert.equal(a.status, 200, url);
        assert.match(a.type, type, url);
    }
});

test('the programs run as an unprivileged user and see none of what a client sends as environment', async (t) => {
    // zelglobe writes its debug log into a session folder of TmpDir, as the user it runs as.
    const pics = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'pics', 'pics.json'), 'utf8'),
    );
    const g = Object.values(pics).find((p) => p.program === 'zelglobe');
    const log = path.join(server.root, 'tmp', 'zelglobe.syslog');
    t.after(() => fs.rmSync(log, { force: true }));
    const a = await fetchAnswer(
        `${server.url}cgi-bin/zelglobe?map=${g.file}&projection=${g.projection}&radius=${g.radius}` +
            `&centerlat=${g.centerlat}&centerlon=${g.centerlon}&width=${g.width}&height=${g.height}` +
            `&spoint=${process.pid % 90},0&sess_dir=${server.root}/tmp`,
    );
    assert.equal(a.status, 200, a.body.toString());
    const owner = fs.statSync(log).uid;
    if (process.getuid() === 0) assert.notEqual(owner, 0, 'a program ran as root');
    else assert.equal(owner, process.getuid());

    // Headers named like the variables the programs trust reach them, if at all, as HTTP_*: the
    // failure page shows the directories of this root's setup file.
    const failed = await fetchAnswer(server.url + worldUrl(0), {
        headers: {
            QV_INSTALL_ROOT: '/nowhere',
            'QV-Install-Root': '/nowhere',
            QV_DOCS_DIR: '/nowhere',
            Proxy: 'http://127.0.0.1:9/',
        },
    });
    assert.equal(failed.status, 500);
    const page = failed.body.toString();
    assert.match(page, /^Dying gasp: +Width must be an integer > 0$/m);
    for (const [name, dir] of [
        ['QV_CGI_DIR  ', 'cgi-bin'],
        ['QV_DOCS_DIR ', 'docs'],
        ['QV_LIB_DIR  ', 'lib'],
        ['QV_TMP_DIR  ', 'tmp'],
    ])
        assert.match(page, new RegExp(`^${name}= ${server.root}/${dir}$`, 'm'));
});

test('a request body past the limit is refused before a program runs; one under it is drawn', async () => {
    const pics = JSON.parse(
        fs.readFileSync(path.join(server.root, 'docs', 'pics', 'pics.json'), 'utf8'),
    );
    const flat = Object.values(pics).find((p) => p.program === 'zelflat');
    // Only the head of a request that announces 300 KiB: the server refuses it on the length.
    const refused = await rawExchange(
        'POST /cgi-bin/zelflat HTTP/1.1\r\nHost: 127.0.0.1\r\n' +
            'Content-Type: application/x-www-form-urlencoded\r\n' +
            `Content-Length: ${300 * 1024}\r\nConnection: close\r\n\r\nmap=${flat.file}&`,
        { headOnly: true },
    );
    assert.equal(refused.status, 413);

    // 200 KiB, far more than any request of the page, passes.
    const body = `map=${flat.file}&pad=${'x'.repeat(200 * 1024)}&spoint=10,20`;
    const a = await fetchAnswer(server.url + 'cgi-bin/zelflat', {
        method: 'POST',
        body,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(a.status, 200, a.body.toString().slice(0, 300));
    assert.equal(readGif(a.body).width, flat.width + 52);
});

test('picture answers carry a validator and a lifetime, and a request that sends it back gets 304', async () => {
    const url = server.url + worldUrl();
    const first = await fetch(url);
    assert.equal(first.status, 200);
    await first.arrayBuffer();
    const etag = first.headers.get('etag');
    assert.equal(etag, `"${validatorOf(server.root)}"`);
    assert.match(first.headers.get('cache-control'), /(^|[ ,])max-age=3600($|,)/);

    for (const [inm, status] of [
        [etag, 304],
        [`"other", ${etag}`, 304],
        [`W/${etag}`, 304],
        ['"other"', 200],
    ]) {
        const again = await fetch(url, { headers: { 'If-None-Match': inm } });
        assert.equal(again.status, status, inm);
        const bytes = Buffer.from(await again.arrayBuffer());
        if (status === 304) assert.equal(bytes.length, 0, inm);
        else assert.equal(readGif(bytes).ok, true, inm);
    }
    // A POST is always drawn.
    const posted = await fetch(server.url + 'cgi-bin/zelworld', {
        method: 'POST',
        body: 'proj=plate&width=20&height=10&clat=0&clon=0',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'If-None-Match': etag },
    });
    assert.equal(posted.status, 200);
    await posted.arrayBuffer();

    // The page's own files: asked again each time, with the server's validators.
    const page = await fetch(server.url);
    await page.arrayBuffer();
    assert.equal(page.headers.get('cache-control'), 'no-cache');
    assert.ok(page.headers.get('etag'), 'the page has no validator');
});

test('a repeated picture is answered from the cache where the server keeps one; failure pages never are', async (t) => {
    const url = server.url + worldUrl();
    const first = await fetchAnswer(url);
    assert.equal(first.status, 200);

    // With the map data gone, only a stored answer can still be a picture.
    const restore = changeSetup(t, nowhere);
    const again = await fetch(url, { signal: AbortSignal.timeout(20000) });
    const bytes = Buffer.from(await again.arrayBuffer());
    if (server.server === 'nginx') {
        assert.equal(again.status, 200);
        assert.equal(again.headers.get('x-cache-status'), 'HIT');
        assert.deepEqual(bytes, first.body);
    } else {
        // No cache in front: the program answered again, and failed.
        assert.equal(again.status, 500);
    }

    // A failure page goes out without validator or lifetime, is not stored, and once the cause
    // is gone the same request is drawn.
    const failing = server.url + worldUrl();
    for (let i = 0; i < 2; i++) {
        const a = await fetch(failing, { signal: AbortSignal.timeout(20000) });
        await a.arrayBuffer();
        assert.equal(a.status, 500);
        assert.doesNotMatch(a.headers.get('cache-control') || '', /max-age|public/);
        if (server.server !== 'lighttpd') assert.equal(a.headers.get('etag'), null);
        if (server.server === 'nginx') assert.equal(a.headers.get('x-cache-status'), 'MISS');
    }
    restore();
    const drawn = await fetchAnswer(failing);
    assert.equal(drawn.status, 200, drawn.body.toString());
});

test('search answers, found or failed, are never kept, since the catalogue changes by itself', async (t) => {
    const file = path.join(server.root, 'data', 'catalogue.sqlite');
    t.after(() => fs.rmSync(file, { force: true }));
    const search = `${server.url}cgi-bin/zelsearch?srect=-10,40,20,60&limit=1`;
    const missing = await fetch(search, { signal: AbortSignal.timeout(20000) });
    await missing.arrayBuffer();
    makeCatalogue(file, '1');
    const found = await fetch(search, { signal: AbortSignal.timeout(20000) });
    const answer = await found.json();
    for (const [a, status] of [
        [missing, 500],
        [found, 200],
    ]) {
        assert.equal(a.status, status);
        assert.equal(a.headers.get('cache-control'), 'no-store');
        assert.equal(a.headers.get('etag'), null);
    }
    assert.ok(answer.total > 0, JSON.stringify(answer).slice(0, 200));
});

// A GET that sends only the headers given (no Accept-Encoding unless named), answered with the
// bytes as they came: {status, headers, body}.
function getAsSent(url, headers = {}) {
    return new Promise((resolve, reject) => {
        const req = http.get(url, { headers, timeout: 20000 }, (res) => {
            const chunks = [];
            res.on('data', (c) => chunks.push(c));
            res.on('end', () =>
                resolve({
                    status: res.statusCode,
                    headers: res.headers,
                    body: Buffer.concat(chunks),
                }),
            );
        });
        req.on('timeout', () => req.destroy(new Error(`no answer from ${url}`)));
        req.on('error', reject);
    });
}

// What `base` sends a client that takes gzip and one that does not. A large search answer and the
// page's script go compressed to the first alone, the same bytes once decoded, with Vary naming
// Accept-Encoding on both; the two never share a strong validator, and each client's validator
// brings it a 304 that names that validator again. Pictures go plain to both.
async function checkCompression(base) {
    const gzip = { 'Accept-Encoding': 'gzip' };
    for (const target of ['cgi-bin/zelsearch?srect=-180,-90,180,90&coverage=3', 'js/geo.js']) {
        const plain = await getAsSent(base + target);
        const packed = await getAsSent(base + target, gzip);
        for (const [a, encoding] of [
            [plain, undefined],
            [packed, 'gzip'],
        ]) {
            assert.equal(a.status, 200, `${target}: ${a.body.toString().slice(0, 300)}`);
            assert.equal(a.headers['content-encoding'], encoding, target);
            assert.match(a.headers.vary || '', /(^|[ ,])accept-encoding($|,)/i, target);
        }
        assert.ok(packed.body.length < plain.body.length / 2, target);
        assert.deepEqual(zlib.gunzipSync(packed.body), plain.body, target);

        const [held, heldPacked] = [plain.headers.etag, packed.headers.etag];
        if (held === undefined) continue;
        assert.ok(heldPacked, target);
        assert.ok(held !== heldPacked || held.startsWith('W/'), `${target}: both ${held}`);
        const weak = (etag) => etag.replace(/^W\//, '');
        for (const [etag, headers] of [
            [held, {}],
            [heldPacked, gzip],
        ]) {
            const again = await getAsSent(base + target, { ...headers, 'If-None-Match': etag });
            assert.equal(again.status, 304, `${target} ${etag}`);
            assert.equal(weak(again.headers.etag), weak(etag), target);
            assert.match(again.headers.vary || '', /accept-encoding/i, `${target} ${etag}`);
        }
    }
    for (const target of [
        'cgi-bin/zelworld?proj=plate&width=360&height=180&clat=0&clon=0',
        'pics/world',
    ]) {
        const a = await getAsSent(base + target, gzip);
        assert.equal(a.status, 200, target);
        assert.equal(a.headers['content-encoding'], undefined, target);
        assert.equal(readGif(a.body).ok, true, target);
    }
}

test('text answers go out gzipped to a client that takes it, pictures never', async (t) => {
    const file = path.join(server.root, 'data', 'catalogue.sqlite');
    t.after(() => fs.rmSync(file, { force: true }));
    makeCatalogue(file, '1');
    await checkCompression(server.url);
});

test('the balancer passes its servers\' compressed answers on as they came', async () => {
    const balanced = await startBalanced({ count: 1, server: server.server });
    try {
        makeCatalogue(path.join(balanced.backends[0].root, 'data', 'catalogue.sqlite'), '1');
        await checkCompression(balanced.url);
    } finally {
        await balanced.stop();
    }
});

test('web/serve.sh says plainly when the port is taken, and starts nothing', async (t) => {
    const blocker = net.createServer();
    await new Promise((r) => blocker.listen(0, '127.0.0.1', r));
    t.after(() => blocker.close());
    const { port } = blocker.address();
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-taken-'));
    t.after(() => fs.rmSync(root, { recursive: true, force: true }));
    const inst = spawnSync(
        path.join(WEB_DIR, 'install.sh'),
        ['--root', root, '--port', String(port)],
        { encoding: 'utf8' },
    );
    assert.equal(inst.status, 0, inst.stderr);
    const r = spawnSync(
        path.join(WEB_DIR, 'serve.sh'),
        ['--root', root, '--server', server.server],
        { encoding: 'utf8', timeout: 20000 },
    );
    assert.equal(r.status, 1, r.stderr);
    assert.equal(
        r.stderr,
        `serve: port ${port} on 127.0.0.1 is taken by another program: stop it, or choose another port\n`,
    );
    assert.deepEqual(fs.readdirSync(path.join(root, 'log')), []);
    assert.deepEqual(fs.readdirSync(path.join(root, 'run')), []);

    // ./zel serve asks web/serve.sh --check first, so it says the same before building anything.
    for (const [program, args] of [
        [path.join(WEB_DIR, 'serve.sh'), ['--check', '127.0.0.1', String(port)]],
        [path.join(WEB_DIR, '..', 'zel'), ['serve', '--host', '127.0.0.1', '--port', String(port)]],
    ]) {
        const c = spawnSync(program, args, { encoding: 'utf8', timeout: 20000 });
        assert.equal(c.status, 1, `${program}: ${c.stderr}`);
        assert.equal(c.stderr, r.stderr, program);
    }
    const free = net.createServer();
    await new Promise((r) => free.listen(0, '127.0.0.1', r));
    const freePort = free.address().port;
    await new Promise((r) => free.close(r));
    const check = spawnSync(
        path.join(WEB_DIR, 'serve.sh'),
        ['--check', '127.0.0.1', String(freePort)],
        { encoding: 'utf8' },
    );
    assert.deepEqual([check.status, check.stderr], [0, '']);
});

// The validator an installation's configurations give its pictures.
function validatorOf(root) {
    const conf = fs.readFileSync(path.join(root, 'conf', 'lighttpd.conf'), 'utf8');
    return /"ETag" => "\\"(zel-[0-9a-f]{20})\\""/.exec(conf)[1];
}

test('a reinstall with another setup changes the validator, and nginx keys its cache by it', () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-validator-'));
    try {
        const install = (...args) => {
            const r = spawnSync(path.join(WEB_DIR, 'install.sh'), ['--root', root, ...args], {
                encoding: 'utf8',
            });
            assert.equal(r.status, 0, r.stderr);
            const etag = validatorOf(root);
            const conf = (file) => fs.readFileSync(path.join(root, 'conf', file), 'utf8');
            // Every server gives that one, and nginx's cache never answers with another's picture.
            assert.ok(conf('apache.conf').includes(`Header always set ETag "\\"${etag}\\""`));
            assert.ok(conf('nginx.conf').includes(`fastcgi_cache_key "${etag} $request_method`));
            return etag;
        };
        const first = install();
        const smaller = install('--max-pixels', '1000000');
        assert.notEqual(smaller, first, 'only the setup changed');
        assert.equal(install(), first, 'the same installation again');
    } finally {
        fs.rmSync(root, { recursive: true, force: true });
    }
});

test('web/install.sh takes a name, an IPv4 or an IPv6 address as host, and nothing else', () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-hosts-'));
    try {
        const install = (host, name) => {
            const root = path.join(top, name);
            const args = ['--root', root, '--host', host];
            const r = spawnSync(path.join(WEB_DIR, 'install.sh'), args, { encoding: 'utf8' });
            return { root, ...r };
        };
        // The lines of a configuration, without their indentation.
        const lines = (root, file) =>
            fs
                .readFileSync(path.join(root, 'conf', file), 'utf8')
                .split('\n')
                .map((line) => line.trim());
        for (const [i, [host, bare, address]] of [
            ['127.0.0.1', '127.0.0.1', '127.0.0.1'],
            ['localhost', 'localhost', 'localhost'],
            ['::1', '::1', '[::1]'],
            ['[::1]', '::1', '[::1]'],
            ['2001:db8::8:1', '2001:db8::8:1', '[2001:db8::8:1]'],
            ['::ffff:127.0.0.1', '::ffff:127.0.0.1', '[::ffff:127.0.0.1]'],
        ].entries()) {
            const r = install(host, `good${i}`);
            assert.equal(r.status, 0, `${host}: ${r.stderr}`);
            for (const [file, line] of [
                ['lighttpd.conf', `server.bind = "${address}"`],
                ['nginx.conf', `listen ${address}:8080;`],
                ['apache.conf', `Listen ${address}:8080`],
                ['address', `${bare} 8080`],
            ])
                assert.ok(lines(r.root, file).includes(line), `${host}: ${file} lacks ${line}`);
        }
        // Whatever else a host holds could end a configuration's line or the substitution that
        // writes it: refused before anything is written.
        for (const [i, host] of [
            '',
            '127.0.0.1:8080',
            ':1',
            '[::1',
            '::1]',
            'fe80::1%lo',
            '::g',
            '-x',
            '.x',
            'a b',
            'a;b',
            'a"b',
            'a|b',
            'a&b',
            'a{b}',
            'a\nListen 9',
            '::1]:80; } server { listen 9',
        ].entries()) {
            const r = install(host, `bad${i}`);
            assert.equal(r.status, 1, JSON.stringify(host));
            assert.match(r.stderr, /^install: bad host: /, JSON.stringify(host));
            assert.equal(fs.existsSync(r.root), false, JSON.stringify(host));
        }
    } finally {
        fs.rmSync(top, { recursive: true, force: true });
    }
});

// Servers are started on ::1 where the machine has it; a container may have no IPv6 at all.
const ipv6Loopback = Object.values(os.networkInterfaces())
    .flat()
    .some((a) => a.internal && a.family === 'IPv6' && a.address === '::1');

test(
    'a server on an IPv6 address serves the page and the programs, alone and behind the balancer',
    { skip: !ipv6Loopback && 'this machine has no IPv6 loopback address (::1)' },
    async (t) => {
        const balanced = await startBalanced({ count: 1, host: '::1', server: server.server });
        t.after(() => balanced.stop());
        const [backend] = balanced.backends;
        for (const [url, said] of [
            [backend.url, backend.said()],
            [balanced.url, balanced.said()],
        ]) {
            assert.match(url, /^http:\/\/\[::1\]:\d+\/$/);
            assert.ok(said.includes(`serve: serving ${url} with `), said);
            const world = 'cgi-bin/zelworld?proj=plate&width=20&height=10&clat=0&clon=0';
            const picture = await fetchAnswer(url + world);
            assert.equal(picture.status, 200, picture.body.toString());
            assert.deepEqual([readGif(picture.body).width, readGif(picture.body).height], [20, 10]);
            const page = await fetchAnswer(url);
            assert.equal(page.status, 200, url);
            assert.match(page.type, /^text\/html/, url);
        }
    },
);

test(
    'started by root, a server takes a port below 1024 as its unprivileged user',
    { skip: process.getuid() !== 0 && 'only root starts a server on such a port' },
    async (t) => {
        const low = await startServer({ server: server.server, below1024: true });
        t.after(() => low.stop());
        assert.ok(Number(new URL(low.url).port) < 1024, low.url);
        const world = 'cgi-bin/zelworld?proj=plate&width=20&height=10&clat=0&clon=0';
        const picture = await fetchAnswer(low.url + world);
        assert.equal(picture.status, 200, picture.body.toString());
        assert.equal(readGif(picture.body).width, 20);
    },
);
