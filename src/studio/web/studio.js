// SPDX-License-Identifier: Zlib
// zek studio: type a score, see its errors, hear it as the game plays it.
// Wires the editor, the engine module, the player and the views together,
// and offers window.zek to tests and tools.
import { load, variant } from './engine.js';
import { Player, RATE } from './player.js';
import { convert } from './convert.js';
import { Editor } from './editor.js';
import { drawScope, drawMeters } from './view.js';

const $ = (id) => document.getElementById(id);
const BLANK = `; A new song. Tracks A to F, one line each or several.
; t tempo, l length, o octave, v volume, @ tone set 1 to 4, L the loop point.
ABCDEF t120
A @1 v6 o4 l4 c d e f g2 g2
B @2 v6 o2 l2 c g c g
`;
const SAVED = 'zek-studio-text';

let engine, player, editor;
const shown = { levels: [0, 0, 0, 0, 0, 0], lines: [0, 0, 0, 0, 0, 0], scope: null };
const keys = [];  // per key 1 to 9: the effect's name, or undefined

function status(text, error = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', error);
}

function download(name, bytes, type) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// ---- Editing

let timer = 0;
function edited() {
  clearTimeout(timer);
  timer = setTimeout(() => {
    localStorage.setItem(SAVED, editor.value);
    const { errors } = engine.compile(editor.value);
    editor.showErrors(errors);
    status(errors.length ? `${errors.length} error${errors.length > 1 ? 's' : ''}` : 'ready');
  }, 120);
}

// The score of the editor's text, or null with its errors shown.
function compiled() {
  const c = engine.compile(editor.value);
  editor.showErrors(c.errors);
  if (c.errors.length) {
    status('The score has errors; they are listed under the editor.', true);
    return null;
  }
  return c;
}

// ---- Playing

function report(m) {
  if (m.type === 'refused') {
    status(`The engine's queue refused a ${m.what} request; try again.`, true);
    return;
  }
  if (m.playing) {  // time and lines stand still once the score has ended or stopped
    const s = m.time / RATE;
    $('time').textContent = `${Math.floor(s / 60)}:${(s % 60).toFixed(2).padStart(5, '0')}`;
    shown.lines = m.levels.map((_, t) => engine.line(m.nidx, t));
  }
  $('clips').textContent = `clipped ${m.clipped}`;
  shown.levels = m.levels;
  shown.scope = m.scope;
  $('keys').querySelectorAll('li').forEach((li, i) => li.classList.toggle('playing', ((m.effects >> i) & 1) === 1));
}

function frame() {
  drawScope($('scope'), shown.scope);
  drawMeters($('meters'), shown.levels, shown.lines);
  editor.showPlaying(shown.lines);
  requestAnimationFrame(frame);
}

async function play() {
  const c = compiled();
  if (!c) return;
  engine.follow();
  await player.play(c.score);
  status('playing');
}

// ---- Effects

function showKeys() {
  $('keys').replaceChildren(...Array.from({ length: 9 }, (_, i) => {
    const li = document.createElement('li');
    li.dataset.slot = i;
    li.textContent = keys[i] || '—';
    li.classList.toggle('empty', !keys[i]);
    return li;
  }));
}

// Converts a dropped file and puts it on key slot + 1.
async function drop(name, bytes, slot) {
  const r = await convert(name, bytes);
  r.slot = slot;
  if (r.samples) {
    player.effect(slot, r.samples);
    keys[slot] = `${name} (${(r.samples.length / 2 / RATE).toFixed(2)} s)`;
    showKeys();
    $('dropped').textContent = `${name}: key ${slot + 1}`;
    $('dropped').classList.remove('error');
  } else {
    const why = r.status ? `${r.error} (zekwav exit status ${r.status})` : r.error;
    $('dropped').textContent = `${name}: ${why}`;
    $('dropped').classList.add('error');
  }
  return r;
}

function dropped(e) {
  e.preventDefault();
  const onKey = e.target.closest && e.target.closest('#keys li');
  let slot = onKey ? Number(onKey.dataset.slot) : [0, 1, 2, 3, 4, 5, 6, 7, 8].find((i) => !keys[i]) ?? 0;
  for (const file of e.dataTransfer.files) {
    const at = slot;
    window.zek.lastDrop = file.arrayBuffer().then((b) => drop(file.name, new Uint8Array(b), at));
    slot = (slot + 1) % 9;
  }
}

function pressed(e) {
  if (e.target.closest('textarea, input') || e.ctrlKey || e.metaKey || e.altKey) return;
  const n = Number(e.key);
  if (n >= 1 && n <= 9 && keys[n - 1]) player.key(n - 1);
}

// ---- Downloads

function songName() {
  const name = $('name').value.trim();
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) {
    status('The name must be a C name: letters, digits and _, not starting with a digit.', true);
    return null;
  }
  return name;
}

function showCommand() {
  const n = $('name').value.trim() || 'song';
  $('command').textContent = `zekplay -s ${n}.mml -t ${$('seconds').value} ${n}.wav`;
}

async function wav(text, seconds) {
  const c = engine.compile(text);
  if (c.errors.length) throw new Error('the score has errors');
  return engine.wav(await player.render(c.score, seconds));
}

const downloads = {
  mml: (n) => download(`${n}.mml`, editor.value, 'text/plain'),
  score: (n) => { const c = compiled(); if (c) download(`${n}.score`, c.score, 'application/octet-stream'); },
  c: (n) => { if (compiled()) download(`${n}.c`, engine.cSource(n, `${n}.mml`), 'text/x-csrc'); },
  wav: async (n) => {
    const c = compiled();
    if (!c) return;
    status('rendering ...');
    download(`${n}.wav`, engine.wav(await player.render(c.score, Number($('seconds').value))), 'audio/wav');
    status('ready');
  },
};

// ---- The hook for tests and tools

function hook() {
  return {
    engine: engine.name,
    async compile(text) {
      const { errors, score } = engine.compile(text);
      return { errors, score };
    },
    // options.effects: [{eff: a sound-effect file (Uint8Array), at: [seconds]}]
    async render(text, seconds, options = {}) {
      const c = engine.compile(text);
      if (c.errors.length) throw new Error(`the score has errors: ${JSON.stringify(c.errors)}`);
      const effects = [];
      for (const e of options.effects || []) {
        const r = await convert('effect.eff', e.eff);
        if (!r.samples) throw new Error(r.error);
        effects.push({ samples: r.samples, at: e.at });
      }
      return player.render(c.score, seconds, effects);
    },
    wav,
    async cSource(text, name) {
      engine.compile(text);
      return engine.cSource(name, `${name}.mml`);
    },
    lastDrop: null,  // the last drop's conversion: {status, stdout, stderr, eff, samples, error, slot}
  };
}

async function start() {
  engine = await load(variant());
  player = new Player(engine.bytes, report);
  editor = new Editor($('text'), $('gutter'), $('errors'));
  $('engine').textContent = `engine: ${engine.name}`;
  $('text').addEventListener('input', edited);
  $('demo').onclick = async () => { editor.value = await (await fetch('demo.mml')).text(); };
  $('blank').onclick = () => { editor.value = BLANK; };
  $('play').onclick = play;
  $('stop').onclick = () => {
    player.stop();
    shown.lines = shown.lines.map(() => 0);
    status('stopped');
  };
  $('loop').onchange = (e) => player.loop(e.target.checked);
  for (const [what, f] of Object.entries(downloads)) {
    $(`get-${what}`).onclick = () => {
      const n = songName();
      if (n) Promise.resolve(f(n)).catch((e) => status(e.message, true));
    };
  }
  $('keys').addEventListener('click', (e) => {
    const li = e.target.closest('li');
    if (li && keys[li.dataset.slot]) player.key(Number(li.dataset.slot));
  });
  $('name').oninput = $('seconds').oninput = showCommand;
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', dropped);
  document.addEventListener('keydown', pressed);
  showKeys();
  showCommand();
  const saved = localStorage.getItem(SAVED);
  editor.value = saved !== null ? saved : await (await fetch('demo.mml')).text();
  window.zek = Object.assign(window.zek, hook());
  requestAnimationFrame(frame);
}

// window.zek.ready resolves once the page can compile and play.
window.zek = { ready: start().catch((e) => { status(`zek studio did not start: ${e.message}`, true); throw e; }) };
