// SPDX-License-Identifier: Zlib
// Sound on the page: a live AudioContext at the engine's rate whose worklet
// plays the score and the effects, and offline renders through the same
// worklet for the downloads and the test hook.
import { RATE } from './constants.js';

function options(wasm, setup) {
  return { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
           processorOptions: { wasm, setup } };
}

export class Player {
  // wasm: the engine module's bytes; report(message): what the worklet shows.
  constructor(wasm, report) {
    this.wasm = wasm;
    this.report = report;
    this.effects = [];   // samples per slot, kept for a worklet made later
    this.looping = false;
    this.node = null;    // the live worklet, once made
    this.made = null;    // ... and the promise of it
    this.gen = 0;        // number of the last play or stop; reports carry the one they follow
    this.waiting = new Map();  // answers the worklet owes: id -> resolve
    this.asked = 0;      // performance.now() of the last request that may sound
    this.resting = null; // the promise of a suspend under way
  }

  // The live worklet, made on first use (a browser lets sound start only
  // after the user has pressed something).
  async live() {
    this.asked = performance.now();
    this.made ??= this.make();
    const node = await this.made;
    if (this.resting) await this.resting;  // a suspend under way ends first, or it would follow the resume
    if (node.context.state !== 'running') await node.context.resume();
    return node;
  }

  // Nothing plays: the audio context rests (no quanta, no reports) until
  // the next sound asks for it; not if a sound was asked for just now.
  rest() {
    if (this.resting || !this.node || this.node.context.state !== 'running') return;
    if (performance.now() - this.asked < 500) return;
    this.resting = this.node.context.suspend().finally(() => { this.resting = null; });
  }

  async make() {
    const ctx = new AudioContext({ sampleRate: RATE });
    await ctx.audioWorklet.addModule('worklet.js');
    const setup = this.effects.map((samples, slot) => ({ type: 'effect', slot, samples })).filter((m) => m.samples);
    setup.push({ type: 'loop', on: this.looping });
    this.node = new AudioWorkletNode(ctx, 'zek', options(this.wasm, setup));
    this.node.port.onmessage = (e) => this.heard(e.data);
    this.node.connect(ctx.destination);
    return this.node;
  }

  heard(m) {
    const key = m.type === 'started' ? `started ${m.gen}` : m.type === 'captured' ? `captured ${m.id}` : null;
    const resolve = key && this.waiting.get(key);
    if (resolve) {
      this.waiting.delete(key);
      resolve(m);
    }
    if (!key) this.report(m);
  }

  answer(key) { return new Promise((resolve) => this.waiting.set(key, resolve)); }

  // A play that a later play or stop overtook before it sounded resolves too.
  overtaken() {
    for (const [key, resolve] of this.waiting) {
      if (!key.startsWith('started ')) continue;
      this.waiting.delete(key);
      resolve({});
    }
  }

  // Plays records; resolves once its first samples heard are rendered.
  // how: {length: the samples the score lasts if it ends (0 if it loops),
  // where Loop starts it again; skip: the samples from its start to pass
  // over unheard (a part); until: the sample at which it stops (0: none);
  // keep: how many samples from the first heard the worklet keeps for captured()}.
  async play(records, how = {}) {
    const node = await this.live();
    this.overtaken();
    const gen = ++this.gen;
    const started = this.answer(`started ${gen}`);
    const { length = 0, skip = 0, until = 0, keep = 0 } = how;
    node.port.postMessage({ type: 'score', records, gen, length, skip, until, capture: keep });
    await started;
  }

  stop() {
    this.overtaken();
    const gen = ++this.gen;
    this.node?.port.postMessage({ type: 'stop', gen });
  }

  // The first frames samples (Int16Array) the live worklet rendered since the
  // last play that kept them; waits for them to be played.
  async captured(frames) {
    if (!this.node) throw new Error('nothing has played');
    const id = `${this.gen} ${frames} ${Math.random()}`;
    const answer = this.answer(`captured ${id}`);
    this.node.port.postMessage({ type: 'captured', id, frames });
    const m = await answer;
    if (m.error) throw new Error(m.error);
    return m.samples;
  }

  loop(on) {
    this.looping = on;
    this.node?.port.postMessage({ type: 'loop', on });
  }

  effect(slot, samples) {
    this.effects[slot] = samples;
    this.node?.port.postMessage({ type: 'effect', slot, samples });
  }

  async key(slot) { (await this.live()).port.postMessage({ type: 'start', slot }); }

  // Renders seconds of the score (records) through the worklet in an
  // OfflineAudioContext, as zekplay -s SONG.mml -t seconds renders it, and with
  // effects [{samples, at: [seconds...]}] in slots 0, 1, ... as -e FILE@T,...
  // with 256-byte buffers. Resolves to the samples (Int16Array).
  async render(records, seconds, effects = []) {
    const frames = Math.round(seconds * RATE);
    if (!(frames >= 1)) throw new Error(`render: ${seconds} s is not a length`);
    const ctx = new OfflineAudioContext(1, frames, RATE);
    await ctx.audioWorklet.addModule('worklet.js');
    const setup = effects.map((e, slot) => ({ type: 'effect', slot, samples: e.samples }));
    setup.push({ type: 'score', records });
    const starts = effects.flatMap((e, slot) => e.at.map((t) => ({ type: 'start', slot, at: Math.round(t * RATE) })));
    setup.push(...starts.sort((a, b) => a.at - b.at));
    const node = new AudioWorkletNode(ctx, 'zek', options(this.wasm, setup));
    node.connect(ctx.destination);
    const mix = (await ctx.startRendering()).getChannelData(0);
    const samples = new Int16Array(frames);
    for (let i = 0; i < frames; ++i) samples[i] = Math.max(-32768, Math.min(32767, Math.round(mix[i] * 32768)));
    return samples;
  }
}
