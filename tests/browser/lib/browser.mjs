// Debian's Chromium, headless, driven through playwright-core over the DevTools protocol. It is
// started here rather than by playwright so that its flags are exactly these: without the
// background-networking ones Chromium keeps trying to reach outside hosts, which this machine's
// closed network refuses. No browser is downloaded.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { findProgram } from './server.mjs';

// Starts Chromium and connects to it. Returns {browser, close()}.
export async function startBrowser() {
    const exe = process.env.CHROMIUM_BIN || findProgram('chromium') || findProgram('chromium-browser');
    if (!exe) throw new Error('chromium is not installed (./zel test installs it)');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-chromium-'));
    const args = [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
        '--remote-debugging-address=127.0.0.1',
        '--remote-debugging-port=0',
    ];
    // The sandbox cannot start as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');

    const child = spawn(exe, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    const endpoint = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`chromium gave no DevTools address:\n${stderr}`)), 30000);
        child.stderr.on('data', (d) => {
            stderr += d;
            const m = /DevTools listening on (ws:\/\/\S+)/.exec(stderr);
            if (m) {
                clearTimeout(timer);
                resolve(m[1]);
            }
        });
        child.once('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`chromium ended (${code}) before it listened:\n${stderr}`));
        });
    });
    const browser = await chromium.connectOverCDP(endpoint);
    return {
        browser,
        async close() {
            await browser.close().catch(() => {});
            if (child.exitCode === null) {
                const gone = new Promise((r) => child.once('exit', r));
                child.kill('SIGTERM');
                await Promise.race([gone, new Promise((r) => setTimeout(r, 5000))]);
                if (child.exitCode === null) child.kill('SIGKILL');
            }
            // Chromium's helper processes may still be writing the profile for a moment.
            fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
        },
    };
}
