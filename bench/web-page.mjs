// The web page's size and speed, measured in the system's headless chromium (puppeteer-core):
// - what the page loads, raw and gzip-compressed (the goal: under 1 MiB compressed);
// - how fast the WebAssembly library renders in a worker, in multiples of real time (the goal: at
//   least 20x), plainly and as the page's engine renders (the screen kept and copied per chunk);
// - frames of silence the audio worklet had to play while the page's own thread was kept busy.
//   node bench/web-page.mjs [SECONDS] [SONG.mid ...]     (run by bench/web.sh; RUNS=12 runs each)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, root, servePage, sleep } from '../tests/web/browser.mjs';

const site = path.join(root, 'build-web/site');
const seconds = Number(process.argv[2] || 10);
const runs = Number(process.env.RUNS || 12);
const songs = process.argv.length > 3 ? process.argv.slice(3)
    : [path.join(root, 'examples/tonvex-demo.mid'), path.join(root, 'build-web/bench/dense-song.mid')];
const pageFiles = ['index.html', 'style.css', 'page.js', 'engine-worker.js', 'output-worklet.js', 'tonvex-wasm.js',
    'tonvex-wasm.wasm'];

function sizes() {
    let raw = 0;
    let gzip = 0;
    for (const file of pageFiles) {
        const bytes = fs.readFileSync(path.join(site, file));
        raw += bytes.length;
        gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    }
    return { raw, gzip };
}

// Runs in a worker of its own beside the page: the module as the page's engine loads it.
function renderInWorker(origin, bytes, settings, seconds, runs, display) {
    const source = `
        importScripts('${origin}tonvex-wasm.js');
        onmessage = async ({ data }) => {
            const m = await createTonvexModule({ locateFile: (file) => '${origin}' + file });
            const song = m._malloc(data.bytes.length);
            m.HEAPU8.set(data.bytes, song);
            const out = m._malloc(4);
            const status = m._tonvex_web_open(song, data.bytes.length, data.settings.bank, -1, 44100,
                data.settings.emulator, -1, data.display ? 1 : 0, out);
            if (status !== 0) { postMessage({ error: status }); return; }
            const player = m.HEAPU32[out >> 2];
            const frames = m._malloc(4 * 512);
            const screen = m._malloc(2 * 19 * 80);
            const chunks = Math.round(data.seconds * 44100 / 512);
            const speeds = [];
            for (let run = 0; run < data.runs; ++run) {
                const start = performance.now();
                for (let i = 0; i < chunks; ++i) {
                    m._tonvex_render(player, frames, 512);
                    m.HEAP16.slice(frames >> 1, (frames >> 1) + 1024);
                    if (data.display) {
                        m._tonvex_get_screen(player, screen, screen + 19 * 80);
                        m.HEAPU8.slice(screen, screen + 2 * 19 * 80);
                    }
                }
                speeds.push(chunks * 512 / 44.1 / (performance.now() - start));
            }
            postMessage({ speeds });
        };`;
    return new Promise((resolve) => {
        const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
        worker.onmessage = (event) => {
            worker.terminate();
            resolve(event.data);
        };
        worker.postMessage({ bytes, settings, seconds, runs, display });
    });
}

// Keeps the page's thread busy 80 ms of every 100 while the song plays with its screen drawn.
async function busyPage(browser, url) {
    const page = await browser.newPage();
    await page.goto(`${url}?song=songs/tonvex-demo.mid&bank=0&play`);
    await page.waitForFunction(() => window.tonvexPage.state().position > 0.5, { timeout: 10000 });
    await page.click('#loop');
    const before = (await page.evaluate(() => window.tonvexPage.state())).starved;
    await page.evaluate(async () => {
        const end = performance.now() + 10000;
        while (performance.now() < end) {
            const busyUntil = performance.now() + 80;
            while (performance.now() < busyUntil)
                document.getElementById('screen').getBoundingClientRect();
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
    });
    await sleep(300);
    const state = await page.evaluate(() => window.tonvexPage.state());
    await page.close();
    return { starved: state.starved - before, position: state.position };
}

const { raw, gzip } = sizes();
console.log(`web page, ${new Date().toISOString().slice(0, 16)} UTC; load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
console.log(`page and module: ${raw} bytes, ${gzip} gzip-compressed (${(gzip / 1048576 * 100).toFixed(1)} % of 1 MiB)`);

const { url, stop } = await servePage();
const browser = await launchBrowser();
try {
    const page = await browser.newPage();
    const started = Date.now();
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('bank').options.length === 52);
    console.log(`page ready (module loaded in both workers, banks listed): ${Date.now() - started} ms`);
    console.log(`render at 44100 Hz in a worker, bank 0, loops on: ${runs} runs of ${seconds} s each, one after the`);
    console.log('other in one player, in multiples of real time (best / median: the machine is shared):');
    for (const song of songs) {
        const bytes = [...fs.readFileSync(song)];
        // 0: the exact core; 2: Debian's Nuked OPL3, its reference (which the page does not offer); 1: fast.
        for (const emulator of [0, 2, 1]) {
            const figures = [];
            for (const display of [false, true]) {
                const result = await page.evaluate(renderInWorker, url, bytes, { bank: 0, emulator }, seconds, runs, display);
                if (result.error)
                    throw new Error(`${song}: status ${result.error}`);
                const sorted = result.speeds.sort((a, b) => b - a);
                figures.push(`${sorted[0].toFixed(1)}x / ${sorted[Math.floor(sorted.length / 2)].toFixed(1)}x`);
            }
            const core = ['Nuked', 'fast', 'Nuked reference'][emulator];
            console.log(`  ${path.basename(song)}, ${core} core: ${figures[0]} plain, ${figures[1]} as the page's engine renders (screen copied per chunk)`);
        }
    }
    await page.close();
    const busy = await busyPage(browser, url);
    console.log(`page thread busy 80 ms of every 100 for 10 s while playing: ${busy.starved} frames of silence from the worklet`);
} finally {
    await browser.close();
    stop();
}
