// SPDX-License-Identifier: Zlib
// The Sounds panel: a sound effect made from a recipe (zeksfx's text),
// edited as text or through a control for every parameter, each updating the
// other; presets, randomize and mutate as zeksfx --preset and --mutate make
// them, with parameters locked against Mutate; pictures of the waveform and
// of the pitch over time; every change played (after a pause), undone and
// redone; jsfxr's and ZzFX's sounds imported as zeksfx --from-jsfxr and
// --from-zzfx import them; the sounds made this visit, and favourites kept across visits;
// the recipe in the page's address to share; play, put on an effect key, and
// downloads of the .sfx, .eff and .wav.
import { sfxModule } from './sfx.js';
import { RATE } from './constants.js';
import { linkOf, songOf, SOUND_KEY } from './share.js';

// The parameters that are choices, and the words of their values from 0.
const CHOICES = {
  wave: ['square', 'triangle', 'saw', 'sine', 'noise'],
  loop: ['off', 'on'],
  volume_of: ['peak', 'rms'],
};
const STEPS = 1000;  // positions of a slider
const START = 'frequency = 880 Hz\n';  // the text of a first visit: a beep
const PAUSE = 250;   // ms after the last change that it plays
const MADE = 40;     // sounds of this visit listed at most
const HISTORY = 500;  // steps Undo goes back at most
const FAVOURITES = 100;  // favourites kept at most

// The program a sound pasted or opened comes from: ZzFX for its parameter
// array ("[...]" or a zzfx(...) call), else jsfxr (its JSON or its share
// code, whose letters hold no bracket).
export const isZzfx = (text) => /^\s*(\[|zzfx\s*\()/i.test(text.replace(/^\uFEFF/, ''));

const randomSeed = () => crypto.getRandomValues(new Uint32Array(1))[0];
const decimal = (hundredths) => String(Number((hundredths / 100).toFixed(2)));

// A slider's position for a value and back: by ratio for frequencies (each
// octave as wide); times, and cut-offs that start at 0, by the ratio of
// value + knee (1 ms, 10 Hz), so that short times get fine steps (the first
// step a hundredth of a millisecond, 300 ms at 62 % of 10 s); else in a
// straight line.
function scaleOf(p) {
  if (p.unit === 'Hz' && p.min > 0) {
    const span = Math.log(p.max / p.min);
    return { to: (v) => Math.round((STEPS * Math.log(v / p.min)) / span),
             from: (s) => p.min * Math.exp((s / STEPS) * span) };
  }
  if ((p.unit === 'ms' || p.unit === 'Hz') && p.min === 0) {
    const knee = p.unit === 'ms' ? 100 : 1000, span = Math.log1p(p.max / knee);
    return { to: (v) => Math.round((STEPS * Math.log1p(v / knee)) / span),
             from: (s) => knee * Math.expm1((s / STEPS) * span) };
  }
  return { to: (v) => Math.round((STEPS * (v - p.min)) / (p.max - p.min)),
           from: (s) => p.min + (s / STEPS) * (p.max - p.min) };
}

export class Sounds {
  // parts: {panel, presets, wave, pitch, info, play, key, put, text, errors, controls, refused, name,
  //         getSfx, getEff, getWav, command, undoButton, redoButton, shareButton, madeList,
  //         importText, importButton, importFile, importSaid}: the panel's elements
  // effects: {play(samples), put(slot, name, samples), wav(samples), eff(name, wav),
  //           download(name, bytes, type), save(text), favourites: {load(), save(list)}}:
  //           what the page does with a sound
  // saved: the recipe text to start from (null: a beep).
  constructor(parts, effects, saved) {
    Object.assign(this, parts);
    this.effects = effects;
    this.saved = saved;
    this.started = null;  // the promise of start(), once the panel is first needed
    this.module = null;   // the zek::sfx instance (sfx.js)
    this.samples = null;  // the last render (Int16Array)
    this.inputs = [];     // per parameter: {number, slider, select, lock}
    this.timer = 0;
    this.playTimer = 0;
    this.played = 0;      // plays so far
    this.steps = [];      // the texts Undo goes back through, the present last
    this.undone = [];     // the texts Redo brings back, the next last
    this.sounds = [];     // the sounds made this visit, [{text, name}], newest first
    this.favourites = effects.favourites.load();
  }

  // Loads the module and fills the panel, the first time it is needed (the
  // panel shown, a recipe opened).
  ready() {
    this.started ??= this.start();
    this.started.catch(() => { this.started = null; });
    return this.started;
  }

  async start() {
    this.module = await sfxModule();
    this.buildPresets();
    this.buildControls();
    this.text.addEventListener('input', () => {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.edited(), 150);
    });
    // Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) in the panel, the recipe's box
    // included, go through the panel's own steps, which the controls make too.
    this.panel.addEventListener('keydown', (e) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const key = e.key.toLowerCase();
      if (key !== 'z' && key !== 'y') return;
      e.preventDefault();
      if (key === 'y' || e.shiftKey) this.redo();
      else this.undo();
    });
    this.undoButton.onclick = () => this.undo();
    this.redoButton.onclick = () => this.redo();
    this.shareButton.onclick = () => this.shareSound().catch((e) => {
      this.info.textContent = `no link: ${e.message}`;
    });
    this.importButton.onclick = () => this.importSound(null, this.importText.value);
    this.importFile.onchange = async () => {
      const file = this.importFile.files[0];
      if (file) await this.importSound(file.name, await file.text());
      this.importFile.value = '';
    };
    this.play.onclick = () => this.playSound();
    this.put.onclick = () => this.putOnKey();
    this.name.oninput = () => this.showCommand();
    this.getSfx.onclick = () => this.effects.download(`${this.fileName()}.sfx`, this.text.value, 'text/plain');
    this.getEff.onclick = () => this.saveEff();
    this.getWav.onclick = () => this.samples && this.effects.download(`${this.fileName()}.wav`,
      this.effects.wav(this.samples), 'audio/wav');
    this.setText(this.saved ?? START);
    this.showMade();
  }

  // A recipe file opened or dropped: its text replaces the box's (Undo
  // takes it back) and its name the downloads'.
  async open(name, text) {
    await this.ready();
    this.name.value = name.replace(/\.sfx$/i, '') || 'effect';
    this.setText(text, true);
    return { name, opened: true, errors: this.module.parse(this.text.value) };
  }

  // A jsfxr or ZzFX sound, from a file called name or pasted (name null: the
  // downloads' name), as zeksfx --from-jsfxr or --from-zzfx imports it: its
  // recipe replaces the box's text (Undo takes it back), its warnings or
  // errors are listed as zeksfx says them.
  async importSound(name, text) {
    await this.ready();
    const zzfx = isZzfx(text);
    const file = name ?? `${this.fileName()}.${zzfx ? 'txt' : 'json'}`;
    const r = this.module.import(zzfx, text, file);
    this.importSaid.replaceChildren(...r.said.map((m) => {
      const li = document.createElement('li');
      li.textContent = m;
      return li;
    }));
    const how = `zeksfx --from-${zzfx ? 'zzfx' : 'jsfxr'} ${file}`;
    if (!r.ok) {
      this.importSaid.prepend(Object.assign(document.createElement('li'), { textContent: `${how}: not imported` }));
      this.importSaid.className = 'error';
      return { name: file, opened: false, ...r };
    }
    this.importSaid.className = '';
    if (name !== null) this.name.value = name.replace(/\.[^.]*$/, '') || 'effect';
    this.setText(r.text, true);
    this.info.textContent += ` (imported as ${how}${r.said.length ? `, ${r.said.length} warnings below` : ''})`;
    this.soon();
    return { name: file, opened: true, ...r };
  }

  // A link's recipe (the address's fragment after #sfx=), opened as a file is.
  async openLink(hash) {
    await this.ready();
    const text = await songOf(hash, SOUND_KEY);
    this.setText(text, true);
    this.soon();
    return text;
  }

  // The recipe in the page's address, to send as a link: nothing goes to a server.
  async shareSound() {
    const link = await linkOf(this.text.value, SOUND_KEY);
    history.replaceState(null, '', link);
    this.link = link;
    this.info.textContent = `the link to this sound is in the address bar (${link.length} characters)`;
    try {
      await navigator.clipboard.writeText(link);
    } catch {
      // No clipboard: the address bar holds it.
    }
    return link;
  }

  buildPresets() {
    const buttons = this.module.presets.map((name) => {
      const b = document.createElement('button');
      b.textContent = name === 'random' ? 'Randomize' : name;
      b.title = name === 'random' ? 'A random recipe (zeksfx --preset random)' : `zeksfx --preset ${name}`;
      b.onclick = () => this.preset(name, randomSeed());
      return b;
    });
    const mutate = document.createElement('button');
    mutate.textContent = 'Mutate';
    mutate.title = 'Every parameter that is not locked nudged a little (zeksfx --mutate --lock)';
    mutate.onclick = () => this.mutate(randomSeed());
    this.presets.replaceChildren(...buttons, mutate);
  }

  buildControls() {
    const rows = this.module.params.map((p, i) => {
      const label = document.createElement('label');
      label.textContent = p.name;
      label.htmlFor = `sfx-param-${p.name}`;
      const unit = document.createElement('span');
      unit.className = 'unit';
      unit.textContent = p.unit;
      unit.hidden = !p.unit;
      label.append(' ', unit);
      const lock = document.createElement('input');
      lock.type = 'checkbox';
      lock.id = `sfx-lock-${p.name}`;
      lock.setAttribute('aria-label', `lock ${p.name}`);
      const locks = document.createElement('label');
      locks.className = 'lock';
      locks.title = `Mutate leaves ${p.name} as it is`;
      locks.append(lock);
      if (CHOICES[p.name]) {
        const select = document.createElement('select');
        select.id = `sfx-param-${p.name}`;
        select.append(...CHOICES[p.name].map((w, v) => new Option(w, String(v))));
        select.onchange = () => this.change(i, Number(select.value));
        this.inputs[i] = { select, lock };
        return [locks, label, select];
      }
      const number = document.createElement('input');
      number.type = 'number';
      number.id = `sfx-param-${p.name}`;
      number.step = p.name === 'seed' ? '1' : '0.01';
      number.min = p.name === 'seed' ? String(p.min) : decimal(p.min);
      number.max = p.name === 'seed' ? String(p.max) : decimal(p.max);
      number.onchange = () => this.change(i, Number(number.value) * (p.name === 'seed' ? 1 : 100));
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.min = '0';
      slider.max = String(STEPS);
      slider.setAttribute('aria-label', `${p.name} (${p.unit || 'value'})`);
      const scale = scaleOf(p);
      slider.oninput = () => this.change(i, scale.from(Number(slider.value)));
      this.inputs[i] = { number, slider, scale, lock };
      return [locks, label, slider, number];
    });
    this.controls.replaceChildren(...rows.flat());
  }

  // The recipe's values into the controls.
  showValues() {
    const values = this.module.values();
    this.module.params.forEach((p, i) => {
      const c = this.inputs[i], v = values[i];
      if (c.select) c.select.value = String(v);
      else {
        c.number.value = p.name === 'seed' ? String(v) : decimal(v);
        c.slider.value = String(c.scale.to(v));
      }
    });
  }

  // A control moved to value (hundredths; the choices and the seed as they
  // are): the recipe takes it (or says why not), and the text is written anew
  // from the recipe, keeping its first comment line.
  change(i, value) {
    const p = this.module.params[i];
    const why = this.module.set(i, Math.min(p.max, Math.max(p.min, Math.round(value))));
    this.showValues();
    if (why) {  // named once: the reason names the parameter, or it is put first
      this.refused.textContent = new RegExp(`\\b${p.name}\\b`).test(why) ? why : `${p.name}: ${why}`;
      return;
    }
    this.setText(this.module.text(this.comment()), true);
    this.soon();
  }

  // The first line of the text when it is a comment, without its "; ".
  comment() {
    const first = this.text.value.split('\n')[0];
    return /^\s*;/.test(first) ? first.replace(/^\s*;\s?/, '') : '';
  }

  // Puts text in the box (as a step Undo takes back when asked) and reads it.
  setText(text, undoable = false) {
    if (this.text.value !== text) this.text.value = text;
    if (undoable) this.step();
    else this.steps = [text];
    return this.read();
  }

  // The box's text as a step of its own, when it differs from the last one.
  step() {
    const text = this.text.value;
    if (this.steps[this.steps.length - 1] === text) return;
    this.steps.push(text);
    if (this.steps.length > HISTORY) this.steps.shift();
    this.undone = [];
    this.showSteps();
  }

  showSteps() {
    this.undoButton.disabled = this.steps.length < 2;
    this.redoButton.disabled = this.undone.length === 0;
  }

  // Typed in the box: a step, read, and played if it reads.
  edited() {
    this.step();
    if (this.read().length === 0) this.soon();
  }

  undo() {
    if (this.steps.length < 2) return;
    this.undone.push(this.steps.pop());
    this.back(this.steps[this.steps.length - 1]);
  }

  redo() {
    if (!this.undone.length) return;
    this.steps.push(this.undone.pop());
    this.back(this.steps[this.steps.length - 1]);
  }

  back(text) {
    this.text.value = text;
    this.showSteps();
    if (this.read().length === 0) this.soon();
  }

  // Reads the text: its errors, or its recipe into the controls and the
  // sound; a refusal shown before no longer applies.
  read() {
    clearTimeout(this.timer);
    this.refused.textContent = '';
    this.showSteps();
    const errors = this.module.parse(this.text.value);
    this.errors.replaceChildren(...errors.map((e) => {
      const li = document.createElement('li');
      li.textContent = `${this.fileName()}.sfx:${e.line}:${e.col}: error: ${e.message}`;
      return li;
    }));
    this.effects.save(this.text.value);
    if (errors.length) return errors;
    this.showValues();
    this.samples = this.module.render();
    this.draw();
    this.showCommand();
    return errors;
  }

  preset(name, seed) {
    this.module.preset(name, seed);
    this.setText(this.module.text(`zeksfx --preset ${name} --seed ${seed}`), true);
    this.playSound();
  }

  mutate(seed) {
    if (this.read().length) return;
    const locked = this.module.params.map((p, i) => (this.inputs[i].lock.checked ? i : -1)).filter((i) => i >= 0);
    this.module.mutateLocked(seed, locked);
    const lock = locked.length ? ` --lock ${locked.map((i) => this.module.params[i].name).join(',')}` : '';
    this.setText(this.module.text(`zeksfx --mutate ${seed}${lock} ${this.fileName()}.sfx`), true);
    this.playSound();
  }

  // Plays the sound once changes pause.
  soon() {
    clearTimeout(this.playTimer);
    this.playTimer = setTimeout(() => this.playSound(), PAUSE);
  }

  // Plays the sound, and lists it among the sounds made.
  playSound() {
    clearTimeout(this.playTimer);
    if (!this.samples || !this.samples.length) return;
    this.played += 1;
    this.effects.play(this.samples);
    this.made(this.text.value);
  }

  // The list: the favourites (kept in this browser), then the other sounds
  // made this visit, each a button that brings it back and a star.
  made(text) {
    const entry = { text, name: this.describe(text) };
    this.sounds = [entry, ...this.sounds.filter((s) => s.text !== text)].slice(0, MADE);
    this.showMade();
  }

  describe(text) {
    const first = text.split('\n')[0];
    const comment = /^\s*;\s?(.*)$/.exec(first);
    const frequency = /^\s*frequency\s*=\s*([^\n]*)$/m.exec(text);
    const wave = /^\s*wave\s*=\s*(\w+)/m.exec(text);
    return (comment ? comment[1] : `${wave ? wave[1] : 'square'} ${frequency ? frequency[1].trim() : ''}`).slice(0, 60);
  }

  favourite(entry) {
    const kept = this.favourites.some((f) => f.text === entry.text);
    this.favourites = kept ? this.favourites.filter((f) => f.text !== entry.text)
      : [entry, ...this.favourites].slice(0, FAVOURITES);
    this.effects.favourites.save(this.favourites);
    this.showMade();
  }

  showMade() {
    const others = this.sounds.filter((s) => !this.favourites.some((f) => f.text === s.text));
    const items = [...this.favourites.map((f) => [f, true]), ...others.map((s) => [s, false])];
    this.madeList.replaceChildren(...items.map(([entry, kept]) => {
      const li = document.createElement('li');
      const star = document.createElement('button');
      star.textContent = kept ? '\u2605' : '\u2606';
      star.className = 'star';
      star.setAttribute('aria-pressed', String(kept));
      star.setAttribute('aria-label', `favourite: ${entry.name}`);
      star.title = kept ? 'A favourite, kept in this browser: click to let it go' : 'Keep as a favourite';
      star.onclick = () => this.favourite(entry);
      const b = document.createElement('button');
      b.textContent = entry.name;
      b.title = 'Back to this sound (Undo takes it back)';
      b.onclick = () => {
        this.setText(entry.text, true);
        this.playSound();
      };
      li.append(star, b);
      return li;
    }));
  }

  putOnKey() {
    if (!this.samples || !this.samples.length) return;
    this.effects.put(Number(this.key.value), `${this.fileName()}.sfx`, this.samples);
  }

  async saveEff() {
    if (!this.samples) return;
    const name = this.fileName();
    const eff = await this.effects.eff(`${name}.wav`, this.effects.wav(this.samples));
    if (eff) this.effects.download(`${name}.eff`, eff, 'application/octet-stream');
  }

  fileName() {
    return this.name.value.replace(/[/\\\u0000-\u001f]/g, '_').trim().replace(/\.(sfx|eff|wav)$/i, '') || 'effect';
  }

  showCommand() {
    const n = this.fileName();
    this.command.textContent = `zeksfx ${n}.sfx ${n}.eff`;
  }

  // The waveform: each column the lowest and highest sample it covers; the
  // pitch: Hz at each column's first sample, on a scale of octaves.
  draw() {
    const s = this.samples;
    const seconds = s.length / RATE;
    let peak = 0;
    for (const v of s) peak = Math.max(peak, Math.abs(v));
    this.info.textContent = s.length === 0 ? 'no samples' : `${seconds.toFixed(3)} s, ${s.length} samples, peak `
      + `${peak ? (20 * Math.log10(peak / 32768)).toFixed(1) : '-inf'} dB`;
    drawWave(this.wave, s);
    drawPitch(this.pitch, s.length, (t) => this.module.pitch(t));
  }
}

function surface(canvas) {
  const g = canvas.getContext('2d');
  const style = getComputedStyle(canvas);
  g.fillStyle = style.backgroundColor;
  g.fillRect(0, 0, canvas.width, canvas.height);
  return { g, w: canvas.width, h: canvas.height, fore: style.color, dim: style.borderTopColor };
}

function drawWave(canvas, samples) {
  const { g, w, h, fore, dim } = surface(canvas);
  g.fillStyle = dim;
  g.fillRect(0, h / 2, w, 1);
  if (!samples.length) return;
  g.fillStyle = fore;
  for (let x = 0; x < w; ++x) {
    const from = Math.floor((x * samples.length) / w);
    const to = Math.max(from + 1, Math.floor(((x + 1) * samples.length) / w));
    let lo = 32767, hi = -32768;
    for (let i = from; i < to && i < samples.length; ++i) {
      lo = Math.min(lo, samples[i]);
      hi = Math.max(hi, samples[i]);
    }
    const top = h / 2 - (hi / 32768) * (h / 2 - 1), bottom = h / 2 - (lo / 32768) * (h / 2 - 1);
    g.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
}

function drawPitch(canvas, length, pitch) {
  const { g, w, h, fore, dim } = surface(canvas);
  if (!length) return;
  const hz = Array.from({ length: w }, (_, x) => pitch(Math.floor((x * length) / w)));
  let lo = Math.min(...hz), hi = Math.max(...hz);
  if (hi / lo < 2) {  // at least an octave shown, centred on what there is
    const middle = Math.sqrt(lo * hi);
    lo = middle / Math.SQRT2;
    hi = middle * Math.SQRT2;
  }
  const y = (f) => 14 + (h - 22) * (1 - Math.log(f / lo) / Math.log(hi / lo));
  g.fillStyle = fore;
  hz.forEach((f, x) => g.fillRect(x, y(f) - 1, 1, 2));
  g.fillStyle = dim;
  g.font = '11px monospace';
  g.fillText(`${Math.round(hi)} Hz`, 4, 11);
  g.fillText(`${Math.round(lo)} Hz`, 4, h - 2);
}
