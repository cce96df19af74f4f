// SPDX-License-Identifier: Zlib
// The studio's audio worklet: zek::host and the engine, compiled to
// WebAssembly, render each quantum of 128 samples at 22050 Hz, the way a game's
// audio output calls zek_host_render. It is a game in one thread: the message
// handler takes the game's turn (scores, effects, key presses become
// requests) and process() the audio's. A live AudioContext and an offline one
// (the page's renders and downloads) run the same code.
import { imports, engine } from './wasm.js';

const REPORT = 768;  // samples between two reports to the page: 35 ms

class ZekProcessor extends AudioWorkletProcessor {
  // processorOptions: wasm, the module's bytes; setup, messages to take
  // before the first quantum (an offline render has no time for more).
  constructor(options) {
    super();
    const { wasm, setup } = options.processorOptions;
    const module = new WebAssembly.Module(wasm);
    this.z = engine(new WebAssembly.Instance(module, imports(module)));
    this.z.x.studio_reset();
    this.loop = false;        // start a score again once it has ended
    this.wasPlaying = false;  // the score played after the last quantum
    this.from = 0;            // sample at which the score started
    this.clipsBefore = 0;     // clipped samples before it
    this.scope = new Int16Array(REPORT);
    this.filled = 0;
    this.port.onmessage = (e) => this.game(e.data);
    for (const m of setup || []) this.game(m);
  }

  // The game's turn. A request the host refuses (full queue, no memory) is
  // reported to the page.
  game(m) {
    const { x } = this.z;
    let ok = true;
    switch (m.type) {
      case 'score':  // records of a compiled score; null stops it
        ok = m.records ? this.z.with(m.records, (at, n) => x.studio_score(at, n / 8)) : x.studio_score(0, 0);
        this.from = x.studio_samples();
        this.clipsBefore = x.studio_clipped();
        this.wasPlaying = false;
        break;
      case 'effect':  // the samples of slot
        ok = this.z.with(m.samples, (at, n) => x.studio_effect(m.slot, at, n));
        break;
      case 'start':  // slot from the quantum that begins at or after sample at
        ok = x.studio_start(m.slot, m.at || 0);
        break;
      case 'stop':
        ok = x.studio_score(0, 0) && x.studio_stop_effects();
        break;
      case 'loop':
        this.loop = m.on;
        break;
    }
    if (!ok) this.port.postMessage({ type: 'refused', what: m.type });
  }

  process(inputs, outputs) {
    const { x } = this.z;
    const out = outputs[0][0];
    const samples = this.z.i16(x.studio_render(out.length), out.length);
    for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
    const playing = x.studio_score_playing();
    if (this.loop && this.wasPlaying && !playing && x.studio_replay()) {
      this.from = x.studio_samples();
      this.wasPlaying = false;
    } else {
      this.wasPlaying = playing;
    }
    this.scope.set(samples.subarray(0, Math.min(out.length, REPORT - this.filled)), this.filled);
    this.filled += out.length;
    if (this.filled >= REPORT) {
      this.filled = 0;
      this.report(playing);
    }
    return true;
  }

  // What the page shows: time, lines, meters, clips, oscilloscope.
  report(playing) {
    const { x } = this.z;
    const levels = [];
    for (let ch = 0; ch < 6; ++ch) levels.push(x.studio_take_level(ch));
    this.port.postMessage({
      type: 'report', time: x.studio_samples() - this.from, playing, nidx: x.studio_nidx(),
      levels, clipped: x.studio_clipped() - this.clipsBefore, effects: x.studio_effects_playing(),
      scope: this.scope.slice(),
    });
  }
}

registerProcessor('zek', ZekProcessor);
