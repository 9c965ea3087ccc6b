// A real web server for the browser tests: a fresh installation root laid out by web/install.sh
// from the build tree's programs, served by lighttpd, nginx or Apache through web/serve.sh on a
// free loopback port, exactly as ./zel serve runs them. Its map data and base pictures are made
// the way ./zel data makes them, by the build tree's mkwdbtile and mkbasepics, from GSHHG's crude
// resolution (a fraction of a second). The programs' paths come from ZELWORLD_BIN, ZELGLOBE_BIN,
// ZELFLAT_BIN, ZELSEARCH_BIN, MKWDBTILE_BIN, MKBASEPICS_BIN and MKCATALOGUE_BIN, and ZELSTAC_BIN
// for a root that also serves the STAC API, ZELWMS_BIN for one that also serves the map service;
// a test that searches makes its own catalogue
// (makeCatalogue), in the root or on a throwaway PostgreSQL (startPostgres, with
// tests/support/pgtemp.sh).

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const WEB_DIR = path.resolve(HERE, '../../../web');
const PGTEMP = path.resolve(HERE, '../../support/pgtemp.sh');

// First executable named `name` on PATH or in the given folders, or null.
export function findProgram(name, extra = []) {
    const dirs = [...(process.env.PATH || '').split(':'), ...extra].filter(Boolean);
    for (const d of dirs) {
        const p = path.join(d, name);
        try {
            fs.accessSync(p, fs.constants.X_OK);
            return p;
        } catch {
            // not here
        }
    }
    return null;
}

// GSHHG's resolution and folder for the test data; Debian's gmt-gshhg-low has the crude files.
const GSHHG_RES = 'c';
const GSHHG_DIR = '/usr/share/gmt-gshhg';

function programsFromEnv(names) {
    const progs = {};
    for (const name of names) {
        const p = process.env[`${name.toUpperCase()}_BIN`];
        if (!p || !fs.existsSync(p))
            throw new Error(`${name.toUpperCase()}_BIN must name the built ${name} (got ${p})`);
        progs[name] = p;
    }
    return progs;
}

// A port of `host` that nothing listens on: any the system gives, or with below1024 one of the
// ports only root (or the capability to bind them) may take.
async function freePort(host, below1024 = false) {
    const tryPort = (wanted) =>
        new Promise((resolve, reject) => {
            const s = net.createServer();
            s.on('error', reject);
            s.listen(wanted, host, () => {
                const { port } = s.address();
                s.close(() => resolve(port));
            });
        });
    if (!below1024) return tryPort(0);
    for (let port = 1023; port > 900; port--) {
        try {
            return await tryPort(port);
        } catch {
            // taken
        }
    }
    throw new Error(`no free port below 1024 on ${host}`);
}

// What `promise` resolves to, or `late` when it takes longer than ms; the timer does not hold
// the process open.
function within(ms, promise, late) {
    let timer;
    const timeout = new Promise((r) => (timer = setTimeout(() => r(late), ms)));
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Runs a data tool of the build tree; throws with its messages, and what it needs, when it fails.
function runTool(program, args, needs = '') {
    const r = spawnSync(program, args, { encoding: 'utf8' });
    if (r.status !== 0) {
        const why = r.error ? r.error.message : `${r.stdout}${r.stderr}`;
        throw new Error(`${path.basename(program)} failed${needs}:\n${why}`);
    }
}

// The map data and base pictures of a root: ROOT/data/WDBTILE, ROOT/docs/pics/*.
function makeData(root) {
    const tools = programsFromEnv(['mkwdbtile', 'mkbasepics']);
    const data = path.join(root, 'data');
    const pics = path.join(root, 'docs', 'pics');
    fs.mkdirSync(data, { recursive: true });
    fs.mkdirSync(pics, { recursive: true });
    const gshhg = ['-r', GSHHG_RES, '-d', GSHHG_DIR];
    const needs = ' (GSHHG files from gmt-gshhg-low needed)';
    runTool(tools.mkwdbtile, [...gshhg, '-o', path.join(data, 'WDBTILE')], needs);
    runTool(tools.mkbasepics, [...gshhg, '-t', data, '-o', pics], needs);
}

// The servers an installation root is configured for (web/*.conf.in), and the one the tests use:
// ZEL_SERVER, which CI sets to each in turn (tests/browser.cmake), else lighttpd.
export const SERVERS = ['lighttpd', 'nginx', 'apache'];
export const SERVER = process.env.ZEL_SERVER || 'lighttpd';

// The address servers listen on unless a test names another.
const LOOPBACK = '127.0.0.1';

// An address as a URL holds it: an IPv6 address in brackets.
const urlHost = (host) => (host.includes(':') ? `[${host}]` : host);

// install(root, host, port, args): lays out the root with web/install.sh and the given arguments.
function install(root, host, port, args) {
    const all = ['--root', root, '--host', host, '--port', String(port), ...args];
    const inst = spawnSync(path.join(WEB_DIR, 'install.sh'), all, { encoding: 'utf8' });
    if (inst.status !== 0) throw new Error(`install.sh failed:\n${inst.stdout}${inst.stderr}`);
    return inst.stderr;
}

// Lays out `root` for a free port (below 1024 with below1024) of the loopback address `host`
// and starts `server` on it, trying another port when the one found is taken before the server
// binds it. Resolves to {url, install, running}.
async function installAndServe(root, server, args, { host, below1024 }) {
    for (let attempt = 0; attempt < 3; attempt++) {
        const port = await freePort(host, below1024);
        const installed = install(root, host, port, args);
        const running = await serve(root, server);
        const url = `http://${urlHost(host)}:${port}/`;
        if (running) return { url, install: installed, running };
    }
    throw new Error(`${server} found no free port in three attempts`);
}

// Starts web/serve.sh on an installed root and waits until it says it is serving. Resolves to
// {child, stop()}, or to null when the port was taken (the caller tries another); throws with
// the server's words when it does not start.
async function serve(root, server) {
    const child = spawn(path.join(WEB_DIR, 'serve.sh'), ['--root', root, '--server', server], {
        stdio: ['ignore', 'ignore', 'pipe'],
        detached: true,
    });
    let stderr = '';
    const said = new Promise((resolve) => {
        child.stderr.on('data', (d) => {
            stderr += d;
            if (/serving http/.test(stderr)) resolve(true);
        });
        child.once('exit', () => resolve(false));
    });
    if (await within(30000, said, false)) {
        return {
            child,
            output: () => stderr,
            async stop() {
                await stopServe(root, child);
            },
        };
    }
    await stopServe(root, child);
    if (/is taken by another program/.test(stderr)) return null;
    throw new Error(`${server} did not start:\n${stderr}${readLog(root, server)}`);
}

// Ends web/serve.sh, which stops its server. Should it not end, its process group and the
// servers' own sessions (ROOT/run/serve.groups) are killed.
async function stopServe(root, child) {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    const ended = await within(
        15000,
        gone.then(() => true),
        false,
    );
    if (ended) return;
    const groups = path.join(root, 'run', 'serve.groups');
    const ids = fs.existsSync(groups) ? fs.readFileSync(groups, 'utf8').split(/\s+/) : [];
    for (const id of [child.pid, ...ids.filter(Boolean).map(Number)]) {
        try {
            process.kill(-id, 'SIGKILL');
        } catch {
            // already gone
        }
    }
}

// A fresh folder for a root, open to the unprivileged user the server runs as under root.
function freshRoot(prefix) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    fs.chmodSync(root, 0o755);
    return root;
}

// Installs a fresh root and starts a server on it (`server`, else SERVER). Returns
// {root, url, server, install, pid, said(), halt(), stop(), errorLog(), accessCount()}: pid is
// web/serve.sh's process, said() is
// what web/serve.sh has said so far, halt() stops the server gracefully and keeps the root,
// stop() also removes it. Options: host for the address (127.0.0.1 unless given), below1024
// for a port below 1024, maxPixels for the setup's picture limit, catalogueDsn for a catalogue
// on PostgreSQL, tiles for the tile cache (MapProxy) on a free port of its own, whose address
// is then `tiles`.
export async function startServer({
    maxPixels,
    catalogueDsn,
    server = SERVER,
    host = LOOPBACK,
    below1024 = false,
    tiles = false,
} = {}) {
    if (!SERVERS.includes(server)) throw new Error(`unknown server ${server}`);
    const root = freshRoot('zelweb-');
    const remove = () => fs.rmSync(root, { recursive: true, force: true });
    const args = [];
    const programs = programsFromEnv(['zelworld', 'zelglobe', 'zelflat', 'zelsearch']);
    // The STAC API is installed for the tests that give its program.
    if (process.env.ZELSTAC_BIN) Object.assign(programs, programsFromEnv(['zelstac']));
    if (process.env.ZELWMS_BIN) Object.assign(programs, programsFromEnv(['zelwms']));
    for (const [name, p] of Object.entries(programs)) args.push(`--${name}`, p);
    if (maxPixels) args.push('--max-pixels', String(maxPixels));
    if (catalogueDsn) args.push('--catalogue-dsn', catalogueDsn);
    const tilesPort = tiles ? await freePort(host) : null;
    if (tilesPort) args.push('--tiles-port', String(tilesPort));
    let started;
    try {
        makeData(root);
        started = await installAndServe(root, server, args, { host, below1024 });
    } catch (err) {
        remove();
        throw err;
    }
    return {
        root,
        url: started.url,
        server,
        install: started.install,
        tiles: tilesPort ? `http://${urlHost(host)}:${tilesPort}/` : null,
        pid: started.running.child.pid,
        said: started.running.output,
        halt: () => started.running.stop(),
        async stop() {
            await started.running.stop();
            remove();
        },
        errorLog: () => readLog(root, server),
        accessCount: () => countLines(path.join(root, 'log', `${server}-access.log`)),
    };
}

// `count` servers (startServer, with the options given) behind nginx as their load balancer
// (web/install.sh --backends), which listens on the same host. Returns {url, backends, said(),
// stop(), errorLog()}; stop() ends and removes all.
export async function startBalanced({ count = 2, host = LOOPBACK, ...options } = {}) {
    const backends = [];
    const root = freshRoot('zelweb-balancer-');
    const stopAll = async () => {
        for (const b of backends) await b.stop();
        fs.rmSync(root, { recursive: true, force: true });
    };
    try {
        for (let i = 0; i < count; i++) backends.push(await startServer({ ...options, host }));
        const addresses = backends.map((b) => new URL(b.url).host).join(' ');
        const started = await installAndServe(root, 'balancer', ['--backends', addresses], {
            host,
        });
        return {
            url: started.url,
            backends,
            said: started.running.output,
            async stop() {
                await started.running.stop();
                await stopAll();
            },
            errorLog: () => readLog(root, 'balancer'),
        };
    } catch (err) {
        await stopAll();
        throw err;
    }
}

// Makes a simulated catalogue of `days` days with the build tree's mkcatalogue, into an SQLite
// file or onto PostgreSQL (a connection text).
export function makeCatalogue(target, days) {
    runTool(programsFromEnv(['mkcatalogue']).mkcatalogue, ['-o', target, '--simulate', days]);
}

// Makes the catalogue of a server's root from the CSV text of its granules (mkcatalogue's
// --import), where zelsearch reads it.
export function importCatalogue(server, csv) {
    const file = path.join(server.root, 'tmp', 'granules.csv');
    fs.writeFileSync(file, csv);
    const out = path.join(server.root, 'data', 'catalogue.sqlite');
    runTool(programsFromEnv(['mkcatalogue']).mkcatalogue, ['-o', out, '--import', file]);
}

// A throwaway PostgreSQL in a folder of its own (tests/support/pgtemp.sh), taking at most
// maxConnections at once. Returns {dsn, stop()}.
export function startPostgres({ maxConnections = 200 } = {}) {
    const dir = freshRoot('zelweb-pg-');
    const r = spawnSync(PGTEMP, ['start', dir, String(maxConnections)], { encoding: 'utf8' });
    if (r.status !== 0) {
        fs.rmSync(dir, { recursive: true, force: true });
        throw new Error(`PostgreSQL did not start (./zel test installs postgresql):\n${r.stderr}`);
    }
    return {
        dsn: r.stdout.trim(),
        stop() {
            spawnSync(PGTEMP, ['stop', dir], { encoding: 'utf8' });
            fs.rmSync(dir, { recursive: true, force: true });
        },
    };
}

function countLines(file) {
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').length - 1 : 0;
}

function readLog(root, server) {
    const p = path.join(root, 'log', `${server}-error.log`);
    return fs.existsSync(p) ? fs.readFileSync(p, 'utf8') : '';
}

// A CGI answer fetched as bytes: {status, type, body}.
export async function fetchAnswer(url, init = {}) {
    const res = await fetch(url, { ...init, signal: AbortSignal.timeout(20000) });
    return {
        status: res.status,
        type: res.headers.get('content-type') || '',
        body: Buffer.from(await res.arrayBuffer()),
    };
}
