// SPDX-License-Identifier: Zlib
// The studio's audio worklet: zek::host and the engine, compiled to
// WebAssembly, render each quantum of 128 samples at 22050 Hz, the way a game's
// audio output calls zek_host_render. It is a game in one thread: the message
// handler takes the game's turn (scores, effects, key presses become
// requests) and process() the audio's. A live AudioContext and an offline one
// (the page's renders and downloads) run the same code.
import { imports, engine } from './wasm.js';
import { CHANNELS } from './constants.js';

const REPORT = 768;  // samples between two reports to the page: 35 ms
const SEEK = 32768;  // samples a quantum passes over silently on the way to a part (1.5 s of music)
const CHUNK = 4096;  // samples one render gives at most (studio.cpp)

class ZekProcessor extends AudioWorkletProcessor {
  // processorOptions: wasm, the module's bytes; setup, messages to take
  // before the first quantum (an offline render has no time for more).
  constructor(options) {
    super();
    const { wasm, setup } = options.processorOptions;
    const module = new WebAssembly.Module(wasm);
    this.z = engine(new WebAssembly.Instance(module, imports(module)));
    this.z.x.zek_studio_reset();
    this.loop = false;        // start a score again once it has ended
    this.length = 0;          // samples the score lasts, if it ends (0: it loops on its own)
    this.skip = 0;            // samples of the score still to pass over silently before a part
    this.skipped = 0;         // ... all of them
    this.until = 0;           // sample of the score at which a part ends (0: none)
    this.start = 0;           // sample of the score at which the part begins
    this.state = null;        // with Loop, the module's memory as the part begins, to begin it again
    this.snap = false;        // ... to be copied as the part's first quantum begins
    this.mix = new Int16Array(4096);  // the quantum, rendered in one or two parts
    this.wasPlaying = false;  // the score played after the last quantum
    this.from = 0;            // sample at which the score started
    this.clipsBefore = 0;     // clipped samples before it
    this.gen = 0;             // the page's number of the last score or stop taken
    this.starting = false;    // a score was handed over; its first quantum is next
    this.capture = null;      // the samples since the last score, when the page asked for them
    this.kept = 0;            // ... how many of them there are
    this.asked = [];          // requests for captured samples: [{id, frames}]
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
      case 'score':  // records of a compiled score; length: its samples if it ends; capture: samples to keep
        ok = this.z.with(m.records, (at, n) => x.zek_studio_score(at, n / 8));
        this.started(m);
        this.length = m.length > 0 ? m.length : 0;
        this.skip = this.skipped = this.start = m.skip > 0 ? m.skip : 0;
        this.until = m.until > 0 ? m.until : 0;
        this.state = null;
        this.snap = this.until > 0;
        this.capture = m.capture > 0 ? new Int16Array(m.capture) : null;
        this.kept = 0;
        break;
      case 'stop': {  // the score and every effect
        const score = x.zek_studio_score(0, 0);
        const effects = x.zek_studio_stop_effects();
        ok = score && effects;
        this.started(m);
        this.length = this.skip = this.skipped = this.until = this.start = 0;
        this.state = null;
        this.capture = null;
        this.answer();
        break;
      }
      case 'effect':  // the samples of slot
        this.state = null;  // a part looped begins again from the score, with them
        ok = this.z.with(m.samples, (at, n) => x.zek_studio_effect(m.slot, at, n));
        break;
      case 'start':  // slot from sample at (the host lands it there, inside the quantum)
        this.state = null;
        ok = x.zek_studio_start(m.slot, m.at || 0);
        break;
      case 'loop':
        this.loop = m.on;
        break;
      case 'captured':  // the first frames samples since the last score, once there
        this.asked.push(m);
        this.answer();
        break;
    }
    if (!ok) this.port.postMessage({ type: 'refused', what: m.type });
  }

  // A score begins (or stops): time, clips and lines count from here.
  started(m) {
    const { x } = this.z;
    this.from = x.zek_studio_samples();
    this.clipsBefore = x.zek_studio_clipped();
    this.wasPlaying = false;
    this.gen = m.gen || 0;
    this.starting = m.type === 'score';
  }

  answer() {
    this.asked = this.asked.filter((a) => {
      const have = this.capture ? this.capture.length : 0;
      if (a.frames > have) {
        this.port.postMessage({ type: 'captured', id: a.id, error: `only ${have} samples are kept` });
        return false;
      }
      if (a.frames > this.kept) return true;
      this.port.postMessage({ type: 'captured', id: a.id, samples: this.capture.slice(0, a.frames) });
      return false;
    });
  }

  // Renders n samples into this.mix from at.
  render(at, n) {
    if (n > 0) this.mix.set(this.z.i16(this.z.x.zek_studio_render(n), n), at);
  }

  // On the way to a part: the engine plays the score from its start,
  // unheard, a bounded stretch each quantum; true while it is not there yet.
  seeking(out) {
    for (let budget = SEEK; this.skip > 0 && budget > 0;) {
      const n = Math.min(this.skip, CHUNK, budget);
      this.z.x.zek_studio_render(n);
      this.skip -= n;
      budget -= n;
    }
    if (this.skip > 0) {
      out.fill(0);
      return true;
    }
    if (this.skipped > 0) this.from = this.z.x.zek_studio_samples() - this.skipped;  // the score's own time
    this.skipped = 0;
    return false;
  }

  // The module's memory in use: the engine, the host and the score as they
  // are, into one buffer kept from part to part (no new one on this thread
  // unless the memory in use grew).
  copy() {
    const { x } = this.z;
    const n = x.zek_studio_used();
    if (!this.saved || this.saved.length < n) this.saved = new Uint8Array(n);
    this.saved.set(new Uint8Array(x.memory.buffer, 0, n));
    return this.saved.subarray(0, n);
  }

  // The end of a part with Loop: the module as the part began (the same
  // samples follow, none missing), else the score again, passed over
  // unheard up to the part (a gap, once: after an effect came or started).
  again() {
    const { x } = this.z;
    if (this.state) {
      new Uint8Array(x.memory.buffer).set(this.state);
      return true;
    }
    x.zek_studio_replay();
    this.skip = this.skipped = this.start;
    this.snap = true;
    return false;
  }

  process(inputs, outputs) {
    const { x } = this.z;
    const out = outputs[0][0];
    if (this.skip > 0 && this.seeking(out)) return true;
    if (this.snap && this.loop) this.state = this.copy();  // the request for the score, if pending, too
    this.snap = false;
    // A part ends inside the quantum at its sample: the score stops there.
    // With Loop, a whole score that ends comes round again at its last
    // sample's end. Either way the quantum is rendered in two parts, the
    // request made between them (the host takes it at the start of the second).
    const part = this.until > 0;
    const end = this.from + (part ? this.until : this.length) - x.zek_studio_samples();
    const live = this.wasPlaying || this.starting;
    if ((part || (this.loop && this.length > 0)) && live && end >= 0 && end < out.length) {
      this.render(0, end);
      let rest = true;
      if (part && this.loop) {
        rest = this.again();
      } else if (part) {
        x.zek_studio_halt();
        this.until = 0;
      } else if (x.zek_studio_replay()) {
        this.from += this.length;
      }
      if (rest) this.render(end, out.length - end);
      else this.mix.fill(0, end, out.length);
    } else {
      this.render(0, out.length);
    }
    const samples = this.mix.subarray(0, out.length);
    for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
    if (this.capture && this.kept < this.capture.length) {
      const n = Math.min(out.length, this.capture.length - this.kept);
      this.capture.set(samples.subarray(0, n), this.kept);
      this.kept += n;
      if (this.asked.length > 0) this.answer();
    }
    if (this.starting) {
      this.starting = false;
      this.port.postMessage({ type: 'started', gen: this.gen });
    }
    const playing = x.zek_studio_score_playing();
    const again = this.loop && !part && this.wasPlaying && !playing && x.zek_studio_replay();
    if (again) this.from = x.zek_studio_samples();
    this.wasPlaying = playing;
    this.scope.set(samples.subarray(0, Math.min(out.length, REPORT - this.filled)), this.filled);
    this.filled += out.length;
    if (this.filled >= REPORT) {
      this.filled = 0;
      this.report(playing || again);
    }
    return true;
  }

  // What the page shows: time, lines, meters, clips, oscilloscope.
  report(playing) {
    const { x } = this.z;
    const levels = [];
    for (let ch = 0; ch < CHANNELS; ++ch) levels.push(x.zek_studio_take_level(ch));
    this.port.postMessage({
      type: 'report', gen: this.gen, time: x.zek_studio_samples() - this.from, playing, nidx: x.zek_studio_nidx(),
      levels, clipped: x.zek_studio_clipped() - this.clipsBefore, effects: x.zek_studio_effects_playing(),
      keeping: this.capture !== null && this.kept < this.capture.length,
      scope: this.scope.slice(),
    });
  }
}

registerProcessor('zek', ZekProcessor);
