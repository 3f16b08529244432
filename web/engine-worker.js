// The page's renderer: the WebAssembly library in a worker of its own, off the page's thread.
// One worker plays: it renders the song (and the keys) in chunks that go straight to the audio
// worklet through a message port, a few chunks ahead of what is heard. Another helps: it
// measures a song's length and renders whole songs to WAV files, so that neither stalls the sound.
'use strict';
importScripts('tonvex-wasm.js');

const SampleRate = 44100;
const ChunkFrames = 512;
const SongLead = 8;            // chunks queued ahead of the song's sound: 93 ms
const KeysLead = 3;            // and of the keys' sound: 35 ms, so that a key is heard soon
const LongestSongSeconds = 3600;
const WavPieceFrames = 1 << 16;
const ScreenCells = 19 * 80;

let tonvex = null;             // the module instance
let role = '';
// Made once, at the module's start: a chunk's frames, a screen, a player handle, a few keys'
// bytes. Only a song's bytes are allocated per call (and checked).
let scratch = 0;
let screenScratch = 0;
let handleScratch = 0;
let keysScratch = 0;
const KeysScratchBytes = 256;
let bankSet = 0;               // a bank file's set, which every player opens with; 0: the built-in banks
const BankMessageBytes = 512;
const StatusNoMemory = -5;     // TONVEX_ENOMEM

function post(message, transfer) {
    self.postMessage(message, transfer || []);
}

async function loadModule() {
    tonvex = await createTonvexModule();
    scratch = tonvex._malloc(4 * WavPieceFrames);
    screenScratch = tonvex._malloc(2 * ScreenCells);
    handleScratch = tonvex._malloc(4);
    keysScratch = tonvex._malloc(KeysScratchBytes);
}

function message(status) {
    return tonvex.UTF8ToString(tonvex._tonvex_strerror(status));
}

// Opens a player on the song's bytes; the library keeps its own copy of them.
function openPlayer(bytes, settings, loops, display) {
    const data = tonvex._malloc(Math.max(bytes.length, 1));
    if (!data)
        return { error: message(StatusNoMemory) };
    tonvex.HEAPU8.set(bytes, data);
    const status = tonvex._tonvex_web_open(data, bytes.length, settings.bank, settings.fourOps, SampleRate,
        settings.emulator, loops, display ? 1 : 0, bankSet, handleScratch);
    tonvex._free(data);
    return status === 0 ? { player: tonvex.HEAPU32[handleScratch >> 2] } : { error: message(status) };
}

function closePlayer(player) {
    if (player)
        tonvex._tonvex_close(player);
}

function renderInto(player, frames) {
    return tonvex._tonvex_render(player, scratch, frames);
}

function renderedFrames(count) {
    return tonvex.HEAP16.slice(scratch >> 1, (scratch >> 1) + 2 * count);
}

// ---- The player's worker: the song and its screen -------------------------------------------

const song = {
    bytes: null,
    settings: null,
    player: 0,
    port: null,
    generation: 0,
    nextId: 0,
    inFlight: 0,
    ended: false,
    heard: 0,                  // song seconds at the end of the last chunk the worklet played
    chunks: new Map(),         // chunk id -> what the page shows while that chunk sounds
    capture: null,             // the first seconds rendered since the song opened, for a check
};

function screenSnapshot(player) {
    const chars = screenScratch;
    const status = tonvex._tonvex_get_screen(player, chars, chars + ScreenCells);
    return status === 0 ? tonvex.HEAPU8.slice(chars, chars + 2 * ScreenCells) : null;
}

function captureFrames(frames) {
    const capture = song.capture;
    if (!capture)
        return;
    const take = Math.min(frames.length, capture.samples.length - capture.filled);
    capture.samples.set(frames.subarray(0, take), capture.filled);
    capture.filled += take;
    if (capture.filled === capture.samples.length || (song.ended && take === frames.length)) {
        post({ type: 'captured', samples: capture.samples.subarray(0, capture.filled) });
        song.capture = null;
    }
}

// Keeps the worklet's queue SongLead chunks ahead of the sound.
function feedSong() {
    while (song.player && !song.ended && song.inFlight < SongLead) {
        const got = renderInto(song.player, ChunkFrames);
        const position = tonvex._tonvex_position(song.player);
        song.ended = got < ChunkFrames;
        if (got > 0) {
            const frames = renderedFrames(got);
            captureFrames(frames);
            const id = song.nextId++;
            song.chunks.set(id, { position, screen: screenSnapshot(song.player) });
            song.port.postMessage({ type: 'chunk', id, generation: song.generation, frames }, [frames.buffer]);
            ++song.inFlight;
        }
        if (song.ended) {
            if (song.capture)
                captureFrames(new Int16Array(0));
            const id = song.nextId++;
            song.chunks.set(id, { position, ended: true });
            song.port.postMessage({ type: 'end', id, generation: song.generation });
            ++song.inFlight;
        }
    }
}

// After a seek or a change of settings the queued sound is of the old song state: it goes.
function restartSong() {
    ++song.generation;
    song.inFlight = 0;
    song.chunks.clear();
    song.ended = false;
    song.port.postMessage({ type: 'flush', generation: song.generation });
    if (song.player)
        post({ type: 'heard', position: song.heard, screen: screenSnapshot(song.player), ended: false });
    feedSong();
}

function songConsumed(report) {
    if (report.generation !== song.generation)
        return;
    --song.inFlight;
    const chunk = song.chunks.get(report.id);
    song.chunks.delete(report.id);
    if (chunk) {
        song.heard = chunk.position;
        post({ type: 'heard', position: chunk.position, screen: chunk.screen, ended: !!chunk.ended,
            starved: report.starved });
    }
    feedSong();
}

function settingsLoops(settings) {
    return settings.loop ? -1 : 0;
}

function openSong(command) {
    const opened = openPlayer(command.bytes, command.settings, settingsLoops(command.settings), true);
    if (opened.error) {
        post({ type: 'error', message: `${command.name}: ${opened.error}` });
        return;
    }
    closePlayer(song.player);
    song.bytes = command.bytes;
    song.settings = command.settings;
    song.player = opened.player;
    song.heard = 0;
    song.capture = command.capture ? { samples: new Int16Array(2 * Math.round(command.capture * SampleRate)), filled: 0 }
        : null;
    post({ type: 'opened', name: command.name, fourOps: tonvex._tonvex_web_four_op_channels(song.player) });
    restartSong();
}

// Bank, four-op count, core or loop changed: a new player goes on from the song time heard
// (`at`, which the page knows within the loop once the song has gone round).
function changeSettings(settings, at) {
    closeKeys();
    if (!song.bytes) {
        song.settings = settings;
        return;
    }
    const opened = openPlayer(song.bytes, settings, settingsLoops(settings), true);
    if (opened.error) {
        post({ type: 'error', message: opened.error, settings: song.settings });
        return;
    }
    closePlayer(song.player);
    song.settings = settings;
    song.player = opened.player;
    song.capture = null;
    tonvex._tonvex_seek(song.player, Math.max(0, at));
    song.heard = tonvex._tonvex_position(song.player);
    post({ type: 'opened', fourOps: tonvex._tonvex_web_four_op_channels(song.player) });
    restartSong();
}

function seekSong(seconds) {
    if (!song.player)
        return;
    song.capture = null;
    tonvex._tonvex_seek(song.player, Math.max(0, seconds));
    song.heard = tonvex._tonvex_position(song.player);
    restartSong();
}

// ---- The player's worker: the keys --------------------------------------------------------------

// A synth on the song's settings, rendered while keys are held and for a while after the last
// is let go (the notes' release), to a stream of its own beside the song's.
const KeysRingSeconds = 4;
const keys = {
    player: 0,
    port: null,
    generation: 0,
    inFlight: 0,
    frames: 0,                 // rendered since the synth opened: the synth's clock
    until: 0,                  // the frame the stream stops at; Infinity while a key is held
    feeding: false,
    chunks: new Map(),         // chunk id -> its screen and largest sample (a check that keys sound)
};

function peak(frames) {
    let largest = 0;
    for (const sample of frames)
        largest = Math.max(largest, Math.abs(sample));
    return largest;
}

function closeKeys() {
    closePlayer(keys.player);
    keys.player = 0;
    keys.frames = 0;
    keys.until = 0;
    keys.inFlight = 0;
    keys.feeding = false;
    keys.chunks.clear();
    keys.port.postMessage({ type: 'flush', generation: ++keys.generation });
}

function feedKeys() {
    while (keys.player && keys.inFlight < KeysLead && keys.frames < keys.until) {
        renderInto(keys.player, ChunkFrames);
        keys.frames += ChunkFrames;
        const frames = renderedFrames(ChunkFrames);
        keys.chunks.set(keys.frames, { peak: peak(frames), screen: screenSnapshot(keys.player) });
        keys.port.postMessage({ type: 'chunk', id: keys.frames, generation: keys.generation, frames }, [frames.buffer]);
        ++keys.inFlight;
        keys.feeding = true;
    }
    if (keys.feeding && keys.frames >= keys.until) {
        keys.port.postMessage({ type: 'end', id: -1, generation: keys.generation });
        keys.feeding = false;
    }
}

function playKeys(command) {
    const settings = song.settings || command.settings;
    if (!keys.player) {
        const status = tonvex._tonvex_web_synth_open(settings.bank, settings.fourOps, SampleRate, settings.emulator,
            1, bankSet, handleScratch);
        if (status !== 0) {
            post({ type: 'error', message: message(status) });
            return;
        }
        keys.player = tonvex.HEAPU32[handleScratch >> 2];
    }
    const bytes = command.bytes.subarray(0, KeysScratchBytes);
    tonvex.HEAPU8.set(bytes, keysScratch);
    tonvex._tonvex_web_synth_send(keys.player, keys.frames, keysScratch, bytes.length);
    keys.until = command.held > 0 ? Infinity : keys.frames + KeysRingSeconds * SampleRate;
    feedKeys();
}

function keysConsumed(report) {
    if (report.generation !== keys.generation)
        return;
    if (report.id > 0) {
        --keys.inFlight;
        const chunk = keys.chunks.get(report.id);
        keys.chunks.delete(report.id);
        if (chunk)
            post({ type: 'keysHeard', peak: chunk.peak, screen: chunk.screen });
    }
    feedKeys();
}

// ---- The helper's worker: lengths and WAV files -----------------------------------------------

// Plays the song through without sound: its length, and where its loop starts (from the length
// of a second pass), for the seek bar and the time shown while it loops.
function measureSong(command) {
    const settings = command.settings;
    const once = openPlayer(command.bytes, settings, 0, false);
    if (once.error)
        return { type: 'length', id: command.id, error: once.error };
    tonvex._tonvex_seek(once.player, LongestSongSeconds);
    const length = tonvex._tonvex_position(once.player);
    closePlayer(once.player);
    const endless = length >= LongestSongSeconds;
    let loopStart = 0;
    const twice = endless ? { error: 'endless' } : openPlayer(command.bytes, settings, 1, false);
    if (!twice.error) {
        tonvex._tonvex_seek(twice.player, LongestSongSeconds);
        const again = tonvex._tonvex_position(twice.player) - length;
        loopStart = Math.min(Math.max(length - again, 0), length);
        closePlayer(twice.player);
    }
    return { type: 'length', id: command.id, length, loopStart, endless };
}

function wavHeader(dataBytes) {
    const header = new DataView(new ArrayBuffer(44));
    const text = (offset, word) => [...word].forEach((c, i) => header.setUint8(offset + i, c.charCodeAt(0)));
    text(0, 'RIFF');
    header.setUint32(4, 36 + dataBytes, true);
    text(8, 'WAVE');
    text(12, 'fmt ');
    header.setUint32(16, 16, true);
    header.setUint16(20, 1, true);                  // PCM
    header.setUint16(22, 2, true);                  // stereo
    header.setUint32(24, SampleRate, true);
    header.setUint32(28, SampleRate * 4, true);     // bytes per second
    header.setUint16(32, 4, true);                  // bytes per frame
    header.setUint16(34, 16, true);                 // bits per sample
    text(36, 'data');
    header.setUint32(40, dataBytes, true);
    return header.buffer;
}

// The whole song played once, as `tonvex --fast --once --wav` writes it.
function renderWav(command) {
    const opened = openPlayer(command.bytes, command.settings, 0, false);
    if (opened.error)
        return { type: 'wav', id: command.id, error: opened.error };
    const pieces = [];
    let frames = 0;
    let lastReport = 0;
    for (;;) {
        const got = renderInto(opened.player, WavPieceFrames);
        if (got > 0) {
            pieces.push(renderedFrames(got));
            frames += got;
        }
        if (got < WavPieceFrames)
            break;
        if (frames > LongestSongSeconds * SampleRate) {
            closePlayer(opened.player);
            return { type: 'wav', id: command.id, error: 'the song plays longer than an hour' };
        }
        if (frames - lastReport >= 10 * SampleRate) {
            lastReport = frames;
            post({ type: 'progress', id: command.id, seconds: frames / SampleRate });
        }
    }
    closePlayer(opened.player);
    const blob = new Blob([wavHeader(4 * frames), ...pieces], { type: 'audio/wav' });
    return { type: 'wav', id: command.id, blob, seconds: frames / SampleRate };
}

// ---- Bank files ----------------------------------------------------------------------------------

// A bank file's bytes become the set that every player from now on opens with; the players open
// before hold the old one. One that cannot be used leaves the banks as they were.
function loadBanks(command) {
    const data = tonvex._malloc(Math.max(command.bytes.length, 1));
    const text = tonvex._malloc(BankMessageBytes);
    if (!data || !text) {
        tonvex._free(data);
        tonvex._free(text);
        post({ type: 'banksRefused', message: `${command.name}: ${message(StatusNoMemory)}` });
        return;
    }
    tonvex.HEAPU8.set(command.bytes, data);
    const status = tonvex._tonvex_banks_open_memory(data, command.bytes.length, handleScratch, text, BankMessageBytes);
    tonvex._free(data);
    const why = tonvex.UTF8ToString(text);
    tonvex._free(text);
    if (status !== 0) {
        post({ type: 'banksRefused', message: `${command.name}: ${why || message(status)}` });
        return;
    }
    tonvex._tonvex_banks_close(bankSet);
    bankSet = tonvex.HEAPU32[handleScratch >> 2];
    if (role !== 'player')
        return;
    post({ type: 'banksLoaded', name: command.name, banks: banks() });
    // What plays goes on with the file's banks from where it is heard.
    if (song.bytes)
        changeSettings(song.settings, song.heard);
    else
        closeKeys();
}

// ---- Messages ----------------------------------------------------------------------------------

function banks() {
    const names = [];
    for (let b = 0; b < tonvex._tonvex_bank_count(); ++b)
        names.push(tonvex.UTF8ToString(tonvex._tonvex_banks_name(bankSet, b)));
    return names;
}

function handle(command) {
    switch (command.type) {
    case 'open': openSong(command); break;
    case 'settings': changeSettings(command.settings, command.at); break;
    case 'seek': seekSong(command.seconds); break;
    case 'measure': post(measureSong(command)); break;
    case 'wav': post(renderWav(command)); break;
    case 'consumed': songConsumed(command.report); break;
    case 'keys': playKeys(command); break;
    case 'keysConsumed': keysConsumed(command.report); break;
    case 'banks': loadBanks(command); break;
    }
}

// The library reports its own failures (out of memory included) as statuses. Anything else that
// escapes the module (a trap, a fault of ours) ends that instance: the song is lost, the page
// hears why, and a fresh instance takes the next command.
async function guarded(command) {
    try {
        handle(command);
    } catch (failure) {
        song.player = 0;
        song.bytes = null;
        song.capture = null;
        keys.player = 0;
        const hadBanks = bankSet !== 0;
        bankSet = 0;  // the new instance starts on the built-in banks
        if (song.port)
            song.port.postMessage({ type: 'flush', generation: ++song.generation });
        if (keys.port)
            keys.port.postMessage({ type: 'flush', generation: ++keys.generation });
        await loadModule();
        if (hadBanks && role === 'player')
            post({ type: 'banksLoaded', name: 'the built-in banks', banks: banks() });
        post({ type: 'error', id: command.id, message: `${command.name || 'the song'}: the player failed (${failure})` });
    }
}

let queue = Promise.resolve();
self.onmessage = (event) => {
    const command = event.data;
    if (command.type === 'start') {
        role = command.role;
        queue = queue.then(loadModule).then(() => {
            if (role === 'player') {
                song.port = command.songPort;
                // The worklet's reports come through the same guard as the page's commands.
                song.port.onmessage = (e) => { queue = queue.then(() => guarded({ type: 'consumed', report: e.data })); };
                keys.port = command.keysPort;
                keys.port.onmessage = (e) => { queue = queue.then(() => guarded({ type: 'keysConsumed', report: e.data })); };
            }
            post({ type: 'ready', banks: banks(), version: tonvex.UTF8ToString(tonvex._tonvex_version()) });
        });
        return;
    }
    queue = queue.then(() => guarded(command));
};
