// The audio thread's side of the page: plays the frames that the engine worker rendered, in the
// order they come, and tells the worker when it has used up a chunk so that the next is made.
// Nothing here renders: a busy page or worker costs at most the queue's lead, never the sound.
'use strict';

class TonvexOutput extends AudioWorkletProcessor {
    constructor() {
        super();
        this.queue = [];          // chunks of interleaved 16-bit stereo frames, oldest first
        this.offset = 0;          // frames of the first chunk already played
        this.generation = 0;      // chunks of an older generation were made before a seek
        this.paused = false;
        this.starved = 0;         // frames of silence played while the queue ran dry mid-song
        this.feeding = false;     // a song is being fed (not ended, not flushed empty)
        this.feed = null;
        this.port.onmessage = (event) => this.command(event.data);
    }

    command(message) {
        if (message.type === 'feed') {
            this.feed = message.port;
            this.feed.onmessage = (event) => this.take(event.data);
        } else if (message.type === 'pause') {
            this.paused = message.paused;
        }
    }

    take(message) {
        if (message.type === 'flush') {
            this.generation = message.generation;
            this.queue.length = 0;
            this.offset = 0;
            this.feeding = false;
        } else if (message.generation === this.generation) {
            this.queue.push(message);
            this.feeding = true;
        }
    }

    report(chunk) {
        this.feed.postMessage({ type: 'consumed', id: chunk.id, generation: this.generation, starved: this.starved });
    }

    process(inputs, outputs) {
        const left = outputs[0][0];
        const right = outputs[0][1] || left;
        const frames = left.length;
        let i = 0;
        while (!this.paused && i < frames && this.queue.length > 0) {
            const chunk = this.queue[0];
            if (chunk.type === 'end') {
                this.queue.shift();
                this.feeding = false;
                this.report(chunk);
                continue;
            }
            const samples = chunk.frames;
            const take = Math.min(samples.length / 2 - this.offset, frames - i);
            for (let k = 0, s = 2 * this.offset; k < take; ++k, s += 2) {
                left[i + k] = samples[s] / 32768;
                right[i + k] = samples[s + 1] / 32768;
            }
            i += take;
            this.offset += take;
            if (2 * this.offset >= samples.length) {
                this.queue.shift();
                this.offset = 0;
                this.report(chunk);
            }
        }
        if (!this.paused && this.feeding && i < frames)
            this.starved += frames - i;
        for (; i < frames; ++i) {
            left[i] = 0;
            right[i] = 0;
        }
        return true;
    }
}

registerProcessor('tonvex-output', TonvexOutput);
