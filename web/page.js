// The page's own thread: the controls, the screen and the audio graph. The song is rendered by
// the engine worker and played by the audio worklet; this thread only says what to do and draws
// what was heard, so a busy page never makes a gap in the sound.
'use strict';

const SampleRate = 44100;
const ScreenRows = 19;
const ScreenColumns = 80;
const ScreenCells = ScreenRows * ScreenColumns;

const $ = (id) => document.getElementById(id);

const state = {
    name: '',
    bytes: null,              // the song that plays (a file that failed to open never replaces it)
    songUrl: null,            // the link's song, kept in the address with the bank
    pending: null,            // a song sent to the engine, not yet opened
    playAfterOpen: false,     // a link's &play
    playing: false,
    ended: false,
    position: 0,              // seconds the engine has played, loops counted
    length: 0,
    loopStart: 0,
    endless: false,
    starved: 0,
    keysPeak: 0,              // the largest sample of the keys' sound last heard
    screen: null,
    screenDrawn: null,
    dragging: false,
    measureId: 0,
    renderingWav: false,
    capture: null,
};

let engine = null;
let helper = null;
let context = null;
let songNode = null;
let gain = null;

// ---- Time and settings -------------------------------------------------------------------------

function clock(seconds) {
    const whole = Math.max(0, Math.floor(seconds));
    const hours = Math.floor(whole / 3600);
    const minutes = Math.floor(whole / 60) % 60;
    const rest = String(whole % 60).padStart(2, '0');
    return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

// Where in the song the sound is: past the end, a looping song is in its loop again.
function songTime(position) {
    if (position <= state.length || state.length === 0)
        return position;
    const loop = state.length - state.loopStart;
    return loop > 0 ? state.loopStart + ((position - state.length) % loop) : state.length;
}

function settings() {
    return {
        bank: Number($('bank').value),
        fourOps: Number($('four-ops').value),
        emulator: Number($('emulator').value),
        loop: $('loop').checked,
    };
}

function showSettings(shown) {
    $('bank').value = String(shown.bank);
    $('four-ops').value = String(shown.fourOps);
    $('emulator').value = String(shown.emulator);
    $('loop').checked = shown.loop;
}

function say(text, isError) {
    const line = $('message');
    line.textContent = text;
    line.classList.toggle('error', !!isError);
}

// ---- The screen --------------------------------------------------------------------------------

function escapeText(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// PC text attributes: the low nibble is the foreground colour, the high one the background.
function cellClass(attribute) {
    const background = attribute >> 4;
    return background ? `a${attribute & 15} b${background}` : `a${attribute & 15}`;
}

function drawScreen() {
    const screen = state.screen;
    if (!screen || screen === state.screenDrawn)
        return;
    state.screenDrawn = screen;
    let html = '';
    for (let row = 0; row < ScreenRows; ++row) {
        let column = 0;
        while (column < ScreenColumns) {
            const attribute = screen[ScreenCells + row * ScreenColumns + column];
            let text = '';
            while (column < ScreenColumns && screen[ScreenCells + row * ScreenColumns + column] === attribute) {
                text += String.fromCharCode(screen[row * ScreenColumns + column]);
                ++column;
            }
            html += `<span class="${cellClass(attribute)}">${escapeText(text)}</span>`;
        }
        html += '\n';
    }
    $('screen').innerHTML = html;
}

function drawTransport() {
    $('play').textContent = state.playing ? 'Pause' : 'Play';
    $('play').disabled = !state.bytes;
    $('seek').disabled = !state.bytes;
    $('wav').disabled = !state.bytes || state.renderingWav;
    if (!state.dragging) {
        const time = songTime(state.position);
        $('seek').value = String(time);
        $('time').textContent = clock(time);
    }
    $('length').textContent = state.endless ? `over ${clock(state.length)}` : clock(state.length);
}

let drawScheduled = false;
function scheduleDraw() {
    if (drawScheduled)
        return;
    drawScheduled = true;
    requestAnimationFrame(() => {
        drawScheduled = false;
        drawScreen();
        drawTransport();
    });
}

// ---- Songs -------------------------------------------------------------------------------------

function openSong(bytes, name, songUrl) {
    state.pending = { bytes, name, songUrl };
    const command = { type: 'open', bytes, name, settings: settings() };
    if (state.capture) {
        command.capture = state.capture.seconds;
        state.capture.armed = true;
    }
    engine.postMessage(command);
}

// A bank file (one that tonvex-banks writes) replaces the built-in banks in both workers until
// the page is reloaded; a shared link names the built-in banks only.
async function openBankFile(file) {
    if (!file)
        return;
    say(`Opening ${file.name}`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    helper.postMessage({ type: 'banks', bytes, name: file.name });
    engine.postMessage({ type: 'banks', bytes, name: file.name });
}

function banksLoaded(report) {
    const chosen = $('bank').value;
    $('bank').replaceChildren(...report.banks.map((name, b) => new Option(`${b}: ${name}`, String(b))));
    $('bank').value = chosen;
    $('bank-file-name').textContent = report.name;
    showInstrument();
    say(state.bytes ? `${state.name} on bank ${$('bank').selectedOptions[0].textContent} of ${report.name}`
        : `The banks of ${report.name}`);
}

async function openFile(file) {
    if (!file)
        return;
    say(`Opening ${file.name}`);
    openSong(new Uint8Array(await file.arrayBuffer()), file.name, null);
}

async function openLink(link, startPlaying) {
    const url = new URL(link, location.href);
    if (url.origin !== location.origin) {
        say(`${link}: a link opens only songs from this page's own site`, true);
        return;
    }
    say(`Loading ${url.pathname}`);
    let response;
    try {
        response = await fetch(url);
    } catch (failure) {
        say(`${link}: cannot be loaded (${failure.message})`, true);
        return;
    }
    if (!response.ok) {
        say(`${link}: cannot be loaded (HTTP ${response.status})`, true);
        return;
    }
    const name = decodeURIComponent(url.pathname.split('/').pop() || link);
    state.playAfterOpen = startPlaying;
    openSong(new Uint8Array(await response.arrayBuffer()), name, link);
}

// The address names the link's song and the bank it plays on, for a link to share; a song from
// a file has no address, and the page's own stays bare.
function keepAddress() {
    const params = new URLSearchParams(location.search);
    if (state.songUrl) {
        params.set('song', state.songUrl);
        params.set('bank', $('bank').value);
    } else {
        for (const name of ['song', 'bank', 'play'])
            params.delete(name);
    }
    const query = params.toString().replace(/=(&|$)/g, '$1');
    history.replaceState(null, '', query ? `${location.pathname}?${query}` : location.pathname);
}

function songOpened(report) {
    if (state.pending) {
        state.name = state.pending.name;
        state.bytes = state.pending.bytes;
        state.songUrl = state.pending.songUrl;
        state.pending = null;
        state.ended = false;
        state.position = 0;
        state.length = 0;
        state.endless = false;
        $('song-name').textContent = state.name;
        say(`${state.name} on bank ${$('bank').selectedOptions[0].textContent}`);
        helper.postMessage({ type: 'measure', id: ++state.measureId, bytes: state.bytes, settings: settings() });
        keepAddress();
        if (state.playAfterOpen)
            play();
        state.playAfterOpen = false;
    }
    $('four-ops').options[0].textContent = `the bank's choice (${report.fourOps})`;
    scheduleDraw();
}

function changeSettings() {
    engine.postMessage({ type: 'settings', settings: settings(), at: songTime(state.position) });
    keepAddress();
    if (state.bytes)
        say(`${state.name} on bank ${$('bank').selectedOptions[0].textContent}`);
}

// ---- Playing -----------------------------------------------------------------------------------

function setPaused(paused) {
    songNode.port.postMessage({ type: 'pause', paused });
}

// Browsers start sound only after the user has acted on the page; until then, say so.
async function wakeSound() {
    if (context.state === 'running')
        return;
    const resumed = context.resume();
    const waited = await Promise.race([resumed.then(() => true), new Promise((r) => setTimeout(() => r(false), 500))]);
    if (!waited || context.state !== 'running') {
        say('Click anywhere on the page to start the sound: the browser waits for a click first.');
        document.addEventListener('pointerdown', () => { context.resume(); say(''); }, { once: true });
    }
}

function play() {
    if (!state.bytes)
        return;
    if (state.ended) {
        engine.postMessage({ type: 'seek', seconds: 0 });
        state.ended = false;
        state.position = 0;
    }
    state.playing = true;
    setPaused(false);
    wakeSound();
    scheduleDraw();
}

function pause() {
    state.playing = false;
    setPaused(true);
    scheduleDraw();
}

function heard(report) {
    state.position = report.position;
    if (report.screen)
        state.screen = report.screen;
    if (report.starved !== undefined)
        state.starved = report.starved;
    if (report.ended && state.playing) {
        state.ended = true;
        pause();
    }
    scheduleDraw();
}

function seek(seconds) {
    state.ended = false;
    state.position = seconds;
    engine.postMessage({ type: 'seek', seconds });
    scheduleDraw();
}

// ---- WAV ---------------------------------------------------------------------------------------

function downloadWav() {
    if (!state.bytes)
        return;
    state.renderingWav = true;
    helper.postMessage({ type: 'wav', id: 'wav', bytes: state.bytes, settings: settings(), name: state.name });
    say(`Rendering ${state.name} to WAV`);
    scheduleDraw();
}

function wavDone(report) {
    state.renderingWav = false;
    scheduleDraw();
    if (report.error) {
        say(`${state.name}: ${report.error}`, true);
        return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(report.blob);
    link.download = `${state.name.replace(/\.(midi?|rmi)$/i, '')}.wav`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    say(`${link.download}: ${clock(report.seconds)} of sound`);
}

// ---- The keys ----------------------------------------------------------------------------------

// The instrument tester's keys: two rows of a piano from note 38, the cursor keys (or - + / *)
// for the program or percussion key and the bank. A percussion key sounds whichever note key
// plays it.
const NoteKeys = 'zsxdcvgbhnjmq2w3er5t6y7ui9o0p';
const BaseNote = 38;
const SlotCount = 256;
const FirstPercussionSlot = 128;
const keyboard = { slot: 0, held: new Map() };

function slotName(slot) {
    return slot >= FirstPercussionSlot ? `GP${slot - FirstPercussionSlot}` : `GM${slot + 1}`;
}

function showInstrument() {
    $('instrument').textContent = `Playing ${slotName(keyboard.slot)} on bank ${$('bank').selectedOptions[0].textContent}.`;
}

function sendKeys(bytes) {
    engine.postMessage({ type: 'keys', bytes: new Uint8Array(bytes), held: keyboard.held.size, settings: settings() });
}

function releaseKeys() {
    const offs = [];
    for (const [channel, note] of keyboard.held.values())
        offs.push(0x80 | channel, note, 0);
    keyboard.held.clear();
    if (offs.length > 0)
        sendKeys(offs);
}

function chooseSlot(step) {
    releaseKeys();
    keyboard.slot = (keyboard.slot + step + SlotCount) % SlotCount;
    showInstrument();
}

function chooseBank(step) {
    releaseKeys();
    const banks = $('bank').options.length;
    $('bank').value = String((Number($('bank').value) + step + banks) % banks);
    changeSettings();
    showInstrument();
}

const keyActions = {
    ArrowLeft: () => chooseSlot(-1), '-': () => chooseSlot(-1),
    ArrowRight: () => chooseSlot(1), '+': () => chooseSlot(1),
    ArrowUp: () => chooseBank(-1), '/': () => chooseBank(-1),
    ArrowDown: () => chooseBank(1), '*': () => chooseBank(1),
    Escape: () => { releaseKeys(); $('keyboard').blur(); },
};

function keyDown(event) {
    if (event.ctrlKey || event.altKey || event.metaKey)
        return;
    const action = keyActions[event.key];
    const position = NoteKeys.indexOf(event.key);
    if (!action && (position < 0 || event.key.length !== 1))
        return;
    event.preventDefault();
    wakeSound();
    if (action) {
        action();
        return;
    }
    if (event.repeat || keyboard.held.has(event.key))
        return;
    const percussion = keyboard.slot >= FirstPercussionSlot;
    const channel = percussion ? 9 : 0;
    const note = percussion ? keyboard.slot - FirstPercussionSlot : BaseNote + position;
    keyboard.held.set(event.key, [channel, note]);
    sendKeys(percussion ? [0x99, note, 127] : [0xC0, keyboard.slot, 0x90, note, 127]);
}

function keyUp(event) {
    const held = keyboard.held.get(event.key);
    if (!held)
        return;
    keyboard.held.delete(event.key);
    sendKeys([0x80 | held[0], held[1], 0]);
}

// ---- Workers and audio -------------------------------------------------------------------------

function fromEngine(event) {
    const report = event.data;
    switch (report.type) {
    case 'opened': songOpened(report); break;
    case 'heard': heard(report); break;
    case 'banksLoaded': banksLoaded(report); break;
    case 'banksRefused': say(report.message, true); break;
    case 'keysHeard':
        state.keysPeak = report.peak;
        // The keys' notes show while no song plays over them.
        if (!state.playing && report.screen) {
            state.screen = report.screen;
            scheduleDraw();
        }
        break;
    case 'error':
        // A refused setting: the controls show again what plays.
        if (report.settings)
            showSettings(report.settings);
        state.pending = null;
        state.playAfterOpen = false;
        say(report.message, true);
        if (state.capture && state.capture.armed) {
            state.capture.resolve(null);
            state.capture = null;
        }
        break;
    case 'captured':
        if (state.capture) {
            state.capture.resolve(report.samples);
            state.capture = null;
        }
        break;
    }
}

function fromHelper(event) {
    const report = event.data;
    switch (report.type) {
    case 'length':
        if (report.id !== state.measureId || report.error)
            break;
        state.length = report.length;
        state.loopStart = report.loopStart;
        state.endless = report.endless;
        $('seek').max = String(report.length);
        scheduleDraw();
        break;
    case 'progress': say(`Rendering ${state.name} to WAV: ${clock(report.seconds)}`); break;
    case 'wav': wavDone(report); break;
    case 'error': say(report.message, true); break;
    }
}

function workerReady(worker) {
    return new Promise((resolve) => {
        worker.addEventListener('message', function ready(event) {
            if (event.data.type === 'ready') {
                worker.removeEventListener('message', ready);
                resolve(event.data);
            }
        });
    });
}

async function startAudio() {
    context = new AudioContext({ sampleRate: SampleRate, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('output-worklet.js');
    const output = () => new AudioWorkletNode(context, 'tonvex-output', { numberOfInputs: 0, outputChannelCount: [2] });
    songNode = output();
    const keysNode = output();
    gain = context.createGain();
    songNode.connect(gain);
    keysNode.connect(gain);
    gain.connect(context.destination);
    setVolume();
    setPaused(true);
    // The engine feeds the worklets directly: this thread is not on the sound's way.
    const ports = [songNode, keysNode].map((node) => {
        const channel = new MessageChannel();
        node.port.postMessage({ type: 'feed', port: channel.port2 }, [channel.port2]);
        return channel.port1;
    });
    return ports;
}

function setVolume() {
    const level = Number($('volume').value) / 100;
    gain.gain.value = level * level;
}

function bindControls() {
    $('file').addEventListener('change', () => openFile($('file').files[0]));
    $('bank-file').addEventListener('change', () => openBankFile($('bank-file').files[0]));
    for (const label of document.querySelectorAll('label.file')) {
        label.addEventListener('keydown', (event) => {
            if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                label.querySelector('input').click();
            }
        });
    }
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
        if (!event.relatedTarget)
            document.body.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        document.body.classList.remove('dragging');
        openFile(event.dataTransfer.files[0]);
    });
    $('play').addEventListener('click', () => (state.playing ? pause() : play()));
    $('seek').addEventListener('input', () => {
        state.dragging = true;
        $('time').textContent = clock(Number($('seek').value));
    });
    $('seek').addEventListener('change', () => {
        state.dragging = false;
        seek(Number($('seek').value));
    });
    for (const id of ['bank', 'four-ops', 'emulator', 'loop'])
        $(id).addEventListener('change', changeSettings);
    $('volume').addEventListener('input', setVolume);
    $('wav').addEventListener('click', downloadWav);
    $('keyboard').addEventListener('keydown', keyDown);
    $('keyboard').addEventListener('keyup', keyUp);
    $('keyboard').addEventListener('blur', releaseKeys);
    $('bank').addEventListener('change', showInstrument);
}

async function start() {
    engine = new Worker('engine-worker.js');
    helper = new Worker('engine-worker.js');
    engine.addEventListener('message', fromEngine);
    helper.addEventListener('message', fromHelper);
    const engineReady = workerReady(engine);
    const helperReady = workerReady(helper);
    const [songPort, keysPort] = await startAudio();
    engine.postMessage({ type: 'start', role: 'player', songPort, keysPort }, [songPort, keysPort]);
    helper.postMessage({ type: 'start', role: 'helper' });
    const { banks, version } = await engineReady;
    $('version').textContent = version;
    await helperReady;

    const params = new URLSearchParams(location.search);
    const bank = Number(params.get('bank'));
    banks.forEach((name, b) => $('bank').add(new Option(`${b}: ${name}`, String(b))));
    if (Number.isInteger(bank) && bank >= 0 && bank < banks.length)
        $('bank').value = String(bank);
    bindControls();
    showInstrument();
    drawTransport();
    if (params.get('song'))
        openLink(params.get('song'), params.has('play'));
    else
        say('Open a MIDI file, or drop one on the page.');
}

// For checks from outside the page (the browser test): the frames the engine renders for the
// first seconds of the next song opened, and what the page shows.
window.tonvexPage = {
    capture(seconds) {
        return new Promise((resolve) => { state.capture = { seconds, resolve, armed: false }; });
    },
    state() {
        return {
            name: state.name, playing: state.playing, ended: state.ended, position: state.position,
            time: songTime(state.position), length: state.length, loopStart: state.loopStart,
            starved: state.starved, keysPeak: state.keysPeak, message: $('message').textContent,
            error: $('message').classList.contains('error'), contextState: context && context.state,
        };
    },
    screen() {
        return state.screen ? Array.from(state.screen) : null;
    },
};

start().catch((failure) => say(`The page cannot start: ${failure.message}`, true));
