// What the page's test and benchmark share: the page served by scripts/serve-web.sh on a free
// port, and the system's chromium, headless, driven by puppeteer-core (CHROMIUM names another).
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// The page's server, started in a process group of its own that stop() ends.
export async function servePage() {
    const port = await freePort();
    const server = spawn('sh', [path.join(root, 'scripts/serve-web.sh'), String(port)],
        { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    let log = '';
    server.stderr.on('data', (data) => { log += data; });
    const url = `http://127.0.0.1:${port}/`;
    const stop = () => process.kill(-server.pid);
    for (let attempt = 0; attempt < 100; ++attempt) {
        try {
            if ((await fetch(url)).ok)
                return { url, stop };
        } catch {
            // not listening yet
        }
        await sleep(100);
    }
    stop();
    throw new Error(`the page server did not start: ${log}`);
}

export function launchBrowser() {
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        // The sandbox refuses to run as root; the page is our own. Sound needs no click here.
        args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
    });
}
