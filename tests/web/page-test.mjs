// The web page in a real browser: the system's chromium, headless, driven by puppeteer-core.
// It serves build-web/site/ with scripts/serve-web.sh, plays the demo song from the page and checks
// from outside what a listener would: the frames the WebAssembly player rendered equal the
// native program's, the note view shows notes while they sound, seek, loop and the banks work,
// a broken file gets the library's message, the WAV download is the program's WAV, a bank file
// opened beside the song names its banks and plays them, and a broken one is refused. The site's
// folder holds the page's files and nothing of the build's, and the footer's licence links work.
//   node tests/web/page-test.mjs        (after sh scripts/build-web.sh and a native build)
// TONVEX_PROGRAM names the native program (default build/tonvex), CHROMIUM the browser
// (default /usr/bin/chromium); SCREENSHOT=FILE keeps a picture of the page playing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, root, servePage, sleep } from './browser.mjs';

const program = process.env.TONVEX_PROGRAM || path.join(root, 'build/tonvex');
const banksTool = process.env.TONVEX_BANKS || path.join(root, 'build/tools/tonvex-banks');
const demoSong = path.join(root, 'examples/tonvex-demo.mid');
const SampleRate = 44100;
const WavHeaderBytes = 44;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tonvex-page-'));

let failures = 0;
function check(condition, what, detail) {
    console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}${condition || detail === undefined ? '' : `: ${detail}`}`);
    if (!condition)
        ++failures;
}

async function waitFor(page, predicate, argument, timeoutMs) {
    try {
        await page.waitForFunction(predicate, { timeout: timeoutMs, polling: 50 }, argument);
        return true;
    } catch {
        return false;
    }
}

// `tonvex --fast --once --wav` for the song, bank, core and four-op count: the reference.
function nativeWav(song, bank, emulator, fourOps, bankFile) {
    const out = path.join(scratch, `native-${bank}-${emulator}-${fourOps}.wav`);
    const args = ['--fast', '--once', `--wav=${out}`];
    if (bankFile)
        args.push(`--bank-file=${bankFile}`);
    if (emulator === 1)
        args.push('--emulator=fast');
    args.push(song, String(bank));
    if (fourOps >= 0)
        args.push('1', String(fourOps));
    execFileSync(program, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    return fs.readFileSync(out);
}

function firstDifferentFrame(a, b) {
    const frames = Math.min(a.length, b.length) / 4;
    for (let f = 0; f < frames; ++f)
        if (a.readUInt32LE(4 * f) !== b.readUInt32LE(4 * f))
            return f;
    return a.length === b.length ? -1 : frames;
}

async function openPage(browser, url) {
    const page = await browser.newPage();
    page.on('pageerror', (error) => check(false, 'the page runs without uncaught errors', error.message));
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('bank').options.length === 52);
    return page;
}

const pageState = (page) => page.evaluate(() => window.tonvexPage.state());

// The cells of the note view: characters drawn in the note colours (2-7, 10-15) on the FM
// channels' rows, as the page's screen element shows them.
async function noteCells(page) {
    return page.evaluate(() => {
        const rows = document.getElementById('screen').innerText.split('\n');
        let cells = 0;
        for (const span of document.querySelectorAll('#screen span')) {
            const colour = Number(span.className.match(/a(\d+)/)[1]);
            if ((colour >= 2 && colour <= 7) || colour >= 10)
                cells += span.textContent.replace(/ /g, '').length;
        }
        return rows.length >= 19 ? cells : -1;
    });
}

async function setSeek(page, seconds) {
    await page.evaluate((value) => {
        const seek = document.getElementById('seek');
        seek.value = String(value);
        seek.dispatchEvent(new Event('input'));
        seek.dispatchEvent(new Event('change'));
    }, seconds);
}

async function setChecked(page, selector, checked) {
    await page.evaluate((s, c) => {
        const box = document.querySelector(s);
        if (box.checked !== c)
            box.click();
    }, selector, checked);
}

// The frames of the first 10 s as the engine rendered them for the sound, against the program's.
async function checkFramesAndNoteView(page) {
    const bank = 8;
    await page.select('#bank', String(bank));
    const captured = page.evaluate(() => window.tonvexPage.capture(10).then((samples) => {
        const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192)
            text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        return btoa(text);
    }));
    await (await page.$('#file')).uploadFile(demoSong);
    check(await waitFor(page, () => !document.getElementById('play').disabled, null, 5000), 'the song opens from the file picker');
    await page.click('#play');

    let mostCells = 0;
    for (let i = 0; i < 20; ++i) {
        await sleep(150);
        mostCells = Math.max(mostCells, await noteCells(page));
    }
    check(mostCells > 0, 'the note view shows cells while notes sound', `${mostCells} cells`);
    if (process.env.SCREENSHOT)
        await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });

    const frames = Buffer.from(await captured, 'base64');
    const reference = nativeWav(demoSong, bank, 0, -1).subarray(WavHeaderBytes, WavHeaderBytes + 10 * SampleRate * 4);
    const differs = firstDifferentFrame(frames, reference);
    check(frames.length === 10 * SampleRate * 4 && differs < 0,
        'the first 10 s played equal the native frames (demo song, bank 8, 44100 Hz)',
        `${frames.length / 4} frames, the first different one is ${differs} (${(differs / SampleRate).toFixed(4)} s)`);
    const state = await pageState(page);
    check(state.length > 11.9 && state.length < 12.1 && Math.abs(state.loopStart - 4) < 0.1,
        'the seek bar knows the song\'s length and loop', `${state.length} s, loop from ${state.loopStart} s`);
}

// Loop off, the song ends; loop on, it goes round to its loop start; the seek bar moves it.
async function checkEndSeekAndLoop(page) {
    check(await waitFor(page, () => window.tonvexPage.state().ended, null, 5000), 'without loop the song ends');
    let state = await pageState(page);
    check(!state.playing && Math.abs(state.time - state.length) < 0.05, 'the end shows the song\'s length, paused',
        JSON.stringify(state));

    await setChecked(page, '#loop', true);
    await setSeek(page, 10);
    await page.click('#play');
    check(await waitFor(page, () => window.tonvexPage.state().position > 12.5, null, 6000),
        'with loop the song plays past its end');
    state = await pageState(page);
    check(state.playing && !state.ended && state.time >= state.loopStart && state.time < 6,
        'and is in its loop again', JSON.stringify(state));

    await setSeek(page, 2);
    check(await waitFor(page, () => { const s = window.tonvexPage.state(); return s.position >= 2 && s.position < 3; }, null, 2000),
        'the seek bar goes back to 2 s');
    await setSeek(page, 7);
    check(await waitFor(page, () => { const s = window.tonvexPage.state(); return s.position >= 7 && s.position < 8; }, null, 2000),
        'and forward to 7 s');

    const before = (await pageState(page)).position;
    await page.select('#bank', '27');
    check(await waitFor(page, () => document.getElementById('message').textContent.includes('Little Big Adventure'), null, 2000),
        'a bank chosen while playing says so');
    await sleep(500);
    state = await pageState(page);
    check(state.playing && state.position >= before && state.position < before + 2, 'and the song goes on from where it was',
        `${before} -> ${state.position}`);
}

// A broken file and a refused setting get the library's message; the song plays on.
async function checkRefusals(page) {
    const cases = [
        { what: 'a file that is not MIDI', file: 'broken.mid', bytes: Buffer.from('this is not a MIDI file\n'),
            message: 'broken.mid: not a Standard MIDI File' },
        { what: 'a header cut short', file: 'short.mid', bytes: Buffer.from('MThd\0\0\0\x06\0\x01'),
            message: 'short.mid: not a Standard MIDI File' },
        { what: 'a four-op bank on no four-op channels', bank: '8', fourOps: '0',
            message: 'the bank consists almost exclusively of four-op instruments and would play silent without four-op channels' },
    ];
    for (const c of cases) {
        const before = await pageState(page);
        if (c.file) {
            const file = path.join(scratch, c.file);
            fs.writeFileSync(file, c.bytes);
            await (await page.$('#file')).uploadFile(file);
        } else {
            await page.select('#bank', c.bank);
            await page.select('#four-ops', c.fourOps);
        }
        const shown = await waitFor(page, (m) => document.getElementById('message').textContent === m, c.message, 3000);
        const state = await pageState(page);
        check(shown && state.error, `${c.what} shows the library's message`, state.message);
        await sleep(300);
        const after = await pageState(page);
        check(after.name === before.name && after.playing && after.position > state.position,
            `after ${c.what} the song plays on`, JSON.stringify(after));
    }
    await page.select('#four-ops', '-1');
}

const downloads = path.join(scratch, 'downloads');

// The page's "Download WAV" of the song with its settings as they are: the file's bytes, or null.
async function downloadedWav(page) {
    const target = path.join(downloads, 'tonvex-demo.wav');
    fs.rmSync(target, { force: true });
    await page.click('#wav');
    let downloaded = false;
    for (let i = 0; i < 200 && !downloaded; ++i) {
        await sleep(100);
        downloaded = fs.existsSync(target) && !fs.existsSync(`${target}.crdownload`);
    }
    if (!downloaded)
        return null;
    await sleep(200);
    return fs.readFileSync(target);
}

// "Download WAV" against `tonvex --fast --once --wav`, byte for byte.
async function checkWavDownloads(page) {
    fs.mkdirSync(downloads);
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const cases = [
        { bank: 8, emulator: 0, fourOps: -1 },
        { bank: 5, emulator: 1, fourOps: 2 },
        { bank: 49, emulator: 0, fourOps: 0 },
    ];
    for (const c of cases) {
        await page.select('#bank', String(c.bank));
        await page.select('#emulator', String(c.emulator));
        await page.select('#four-ops', String(c.fourOps));
        const wav = await downloadedWav(page);
        const what = `the WAV download equals tonvex --fast --once --wav (bank ${c.bank}, ${c.emulator ? 'fast' : 'Nuked'} core, four-op ${c.fourOps})`;
        if (!wav) {
            check(false, what, 'nothing was downloaded');
            continue;
        }
        const reference = nativeWav(demoSong, c.bank, c.emulator, c.fourOps);
        check(wav.equals(reference), what, `${wav.length} bytes against ${reference.length}, first different frame ${firstDifferentFrame(wav.subarray(WavHeaderBytes), reference.subarray(WavHeaderBytes))}`);
    }
    await page.select('#emulator', '0');
    await page.select('#four-ops', '-1');
}

// The keys play the bank's instruments as the instrument tester's do, over a paused song.
async function checkKeys(page) {
    if ((await pageState(page)).playing)
        await page.click('#play');
    await page.select('#bank', '0');
    await page.focus('#keyboard');
    await page.keyboard.down('z');
    const sounding = await waitFor(page, () => window.tonvexPage.state().keysPeak > 1000, null, 2000);
    await sleep(300);
    const cells = await noteCells(page);
    check(sounding && cells === 1, 'a held note key sounds and shows its cell', `peak ${(await pageState(page)).keysPeak}, ${cells} cells`);
    await page.keyboard.up('z');
    await sleep(500);
    check(await noteCells(page) === 0, 'the cell goes when the key is let go');

    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    const instrument = await page.$eval('#instrument', (line) => line.textContent);
    const bank = await page.$eval('#bank', (select) => select.value);
    check(instrument === 'Playing GM2 on bank 1: HMI (Descent, Asterix).' && bank === '1',
        'the cursor keys choose the program and the bank', `${instrument} (bank ${bank})`);
}

// Songs that are odd but still songs (the fuzzer's seeds: RIFF-wrapped, division 0, tempo 0, no
// tracks, no end of track) open and play or end at once, from the picker or dropped on the page.
async function checkOddSongs(page) {
    const seeds = ['riff.mid', 'division-zero.mid', 'tempo-zero.mid', 'zero-tracks.mid', 'no-end-of-track.mid'];
    for (const [index, seed] of seeds.entries()) {
        const bytes = [...fs.readFileSync(path.join(root, 'fuzz/seeds', seed))];
        if (index % 2 === 0) {
            await (await page.$('#file')).uploadFile(path.join(root, 'fuzz/seeds', seed));
        } else {
            await page.evaluate((data, name) => {
                const transfer = new DataTransfer();
                transfer.items.add(new File([new Uint8Array(data)], name));
                document.body.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
                document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }, bytes, seed);
        }
        const opened = await waitFor(page, (name) => window.tonvexPage.state().name === name, seed, 3000);
        if (opened && !(await pageState(page)).playing)
            await page.click('#play');
        const going = await waitFor(page, () => { const s = window.tonvexPage.state(); return s.ended || s.position > 0.5; }, null, 3000);
        const state = await pageState(page);
        check(opened && going && !state.error, `${seed} (${index % 2 ? 'dropped' : 'opened'}) plays or ends, without a message`,
            JSON.stringify(state));
    }
}

// A bank file made by tonvex-banks (Freedoom's GENMIDI in bank 0, named): opened beside the song,
// the bank list shows its names and the song plays its banks, the WAV download included; a cut
// one is refused with the library's line and the banks stay.
async function checkBankFile(page) {
    const manifest = path.join(scratch, 'genmidi.txt');
    const wad = '/usr/share/games/doom/freedoom2.wad';
    fs.writeFileSync(manifest, `bank 0 melodic all op2 ${wad}\nbank 0 percussion all op2 ${wad}\nbank 0 name "Freedoom in AIL"\n`);
    const banks = path.join(scratch, 'genmidi.tvb');
    execFileSync(banksTool, ['build-manifest', manifest, '--bank-file', banks], { cwd: scratch, stdio: 'ignore' });
    await page.select('#bank', '0');
    await (await page.$('#bank-file')).uploadFile(banks);
    const named = await waitFor(page, () => document.getElementById('bank-file-name').textContent === 'genmidi.tvb', null, 5000);
    const first = await page.$eval('#bank', (select) => select.options[0].textContent);
    check(named && first === '0: Freedoom in AIL', 'a bank file opened beside the song names its banks', first);
    await (await page.$('#file')).uploadFile(demoSong);
    await waitFor(page, () => window.tonvexPage.state().name === 'tonvex-demo.mid', null, 3000);
    const wav = await downloadedWav(page);
    const reference = nativeWav(demoSong, 0, 0, -1, banks);
    check(wav && wav.equals(reference), 'the WAV download on its bank 0 equals tonvex --bank-file --fast --once --wav',
        wav ? `first different frame ${firstDifferentFrame(wav.subarray(WavHeaderBytes), reference.subarray(WavHeaderBytes))}` : 'nothing was downloaded');
    check(!reference.equals(nativeWav(demoSong, 0, 0, -1)), 'and differs from the built-in bank 0');

    const cut = path.join(scratch, 'cut.tvb');
    fs.writeFileSync(cut, fs.readFileSync(banks).subarray(0, 100));
    await (await page.$('#bank-file')).uploadFile(cut);
    const message = `cut.tvb: cut short: 100 of its ${fs.statSync(banks).size} bytes`;
    const refused = await waitFor(page, (m) => document.getElementById('message').textContent === m, message, 3000);
    check(refused && (await pageState(page)).error, 'a broken bank file shows the library\'s line', (await pageState(page)).message);
    check(await page.$eval('#bank-file-name', (e) => e.textContent) === 'genmidi.tvb', 'and the banks stay');
}

// A link opens a song of the same site on a bank and starts it; other links are refused.
async function checkLinks(browser, url) {
    const page = await openPage(browser, `${url}?song=songs/tonvex-demo.mid&bank=5&play`);
    check(await waitFor(page, () => window.tonvexPage.state().position > 1, null, 5000), 'a link with &play starts the song');
    const state = await pageState(page);
    const bank = await page.$eval('#bank', (select) => select.value);
    check(state.name === 'tonvex-demo.mid' && state.playing && bank === '5', 'on the link\'s bank', `bank ${bank}, ${JSON.stringify(state)}`);
    await page.select('#bank', '9');
    const address = await page.evaluate(() => location.search);
    check(address === '?song=songs%2Ftonvex-demo.mid&bank=9&play', 'the address follows the bank chosen, to be shared', address);
    await page.close();

    const refusals = [
        { link: 'songs/missing.mid', message: 'songs/missing.mid: cannot be loaded (HTTP 404)' },
        { link: 'http://example.invalid/song.mid', message: 'http://example.invalid/song.mid: a link opens only songs from this page\'s own site' },
    ];
    for (const r of refusals) {
        const refused = await openPage(browser, `${url}?song=${encodeURIComponent(r.link)}&play`);
        const shown = await waitFor(refused, (m) => document.getElementById('message').textContent === m, r.message, 3000);
        check(shown, `a link to ${r.link} is refused`, (await pageState(refused)).message);
        await refused.close();
    }
}

// What a copy of build-web/site/ to a web host publishes: these files, each once, and no other.
const SiteFiles = ['COPYING.txt', 'NOTICE.txt', 'engine-worker.js', 'index.html', 'output-worklet.js', 'page.js',
    'songs/tonvex-demo.mid', 'style.css', 'tonvex-wasm.js', 'tonvex-wasm.wasm'];

function checkSiteFolder() {
    const site = path.join(root, 'build-web/site');
    const found = fs.readdirSync(site, { recursive: true, withFileTypes: true })
        .filter((entry) => !entry.isDirectory())
        .map((entry) => path.relative(site, path.join(entry.parentPath ?? entry.path, entry.name)))
        .sort();
    check(JSON.stringify(found) === JSON.stringify(SiteFiles), 'the site folder holds the page\'s files and nothing else',
        `found ${found.join(' ')}`);
}

// The footer names the licence; its links open the licence and the banks' notice from the site.
async function checkFooter(page) {
    const footer = await page.$eval('footer', (element) => element.textContent);
    const links = await page.$$eval('footer a', (anchors) => anchors.map((a) => a.href));
    const texts = { 'COPYING.txt': 'COPYING', 'NOTICE.txt': 'fm/banks/NOTICE' };
    check(footer.includes('(LGPL-2.1-or-later)') && links.length === Object.keys(texts).length,
        'the footer names the licence and links to its texts', JSON.stringify(links));
    for (const href of links) {
        const source = texts[path.basename(new URL(href).pathname)];
        const response = await fetch(href);
        const served = response.ok ? Buffer.from(await response.arrayBuffer()) : Buffer.alloc(0);
        check(source !== undefined && served.equals(fs.readFileSync(path.join(root, source))),
            `the footer's link ${href} opens ${source ?? 'a text of the site'}`, `HTTP ${response.status}`);
    }
}

checkSiteFolder();
const { url, stop } = await servePage();
const browser = await launchBrowser();
try {
    const page = await openPage(browser, url);
    await checkFooter(page);
    await checkFramesAndNoteView(page);
    await checkEndSeekAndLoop(page);
    await checkRefusals(page);
    await checkWavDownloads(page);
    await checkKeys(page);
    await checkOddSongs(page);
    await checkBankFile(page);
    await page.close();
    await checkLinks(browser, url);
} finally {
    await browser.close();
    stop();
    fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(failures === 0 ? 'page test: all checks passed' : `page test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
