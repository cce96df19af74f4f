// SPDX-License-Identifier: Zlib
// zek studio: type a score, see its errors, hear it as the game plays it.
// Wires the editor, the engine module, the player, the panels and what the
// page keeps together, and offers window.zek to tests and tools.
import { load, variant } from './engine.js';
import { Player } from './player.js';
import { convert, describe, resample, isEffectFile, TAKES } from './convert.js';
import { Editor } from './editor.js';
import { drawScope, drawMeters } from './view.js';
import { highlight, tokens } from './syntax.js';
import { REFERENCE } from './reference.js';
import { RATE, CHANNELS, TRACKS, SLOTS } from './constants.js';
import * as store from './store.js';
import { quote } from './shell.js';
import { Pictures } from './pictures.js';
import { picture, pictureKind } from './picture.js';
import { isMidi, fromMidi, toMidi } from './midi.js';
import { Sounds } from './sounds.js';
import { sfxModule } from './sfx.js';
import { linkOf, holdsSong, songOf, SOUND_KEY } from './share.js';
import { Roll, notesOf } from './roll.js';

const $ = (id) => document.getElementById(id);
const BLANK = `; A new song. Tracks A to F, one line each or several.
; t tempo, l length, o octave, v volume, @ tone set 1 to 4, L the loop point.
ABCDEF t120
A @1 v6 o4 l4 c d e f g2 g2
B @2 v6 o2 l2 c g c g
`;
const KEYS = 9;         // effect keys 1 to 9, on slots 0 to 8
const PREVIEW = KEYS;   // the slot the Sounds panel's Play uses
const HOOK_KEEP = 30;   // seconds of a play through the hook that captured() can give
const LOG = 100;        // status messages the log keeps
const IDLE = 12;        // reports of silence (35 ms each) before the audio rests
const NOTE_KEYON = 5, NOTE_NOP = 10;  // record types (zemint.h)

let engine, player, editor, demo, pictures, sounds, roll;
let showPanel = () => {};  // shows the panel of an id (tabs())
const panelShown = {};     // panel id -> what to do when it shows
let hookSfx = null;        // the hook's zek::sfx instance, made on first use
const shown = { levels: new Array(CHANNELS).fill(0), lines: new Array(CHANNELS).fill(0), scope: null };
const keys = [];        // per key: {name, seconds} of its effect, or undefined
let playing = false;    // a score plays, as far as the page knows
let song = null;        // the last compile without errors: {length, loop}
let drawing = false;    // a frame is asked for
let quiet = 0;          // reports in a row with nothing playing
let at = 0;             // the playing score's own time, as last reported
const tracks = Array.from({ length: CHANNELS }, () => ({ mute: false, solo: false }));

// A message stays until the next one; the log keeps the last ones, with their times.
function status(text, error = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', error);
  const li = document.createElement('li');
  const when = document.createElement('time');
  when.textContent = new Date().toLocaleTimeString();
  li.append(when, ' ', text);
  li.classList.toggle('error', error);
  $('log').prepend(li);
  while ($('log').children.length > LOG) $('log').lastElementChild.remove();
}

// Whether the text compiles, beside the messages.
function compiledState(errors) {
  $('compiled').textContent = errors ? `${errors} error${errors > 1 ? 's' : ''}` : 'ready';
  $('compiled').classList.toggle('error', errors > 0);
}

function download(name, data, type) {
  const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  window.zek.lastDownload = { name, bytes };
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

const seconds = (samples) => `${(samples / RATE).toFixed(2)} s`;

// 16-bit samples as the little-endian bytes the engine plays.
function bytesOf(samples) {
  const out = new Uint8Array(2 * samples.length);
  const view = new DataView(out.buffer);
  samples.forEach((v, i) => view.setInt16(2 * i, v, true));
  return out;
}

// ---- Editing

let timer = 0;
function edited() {
  clearTimeout(timer);
  timer = setTimeout(() => {
    store.text.save(editor.value);
    const c = engine.compile(editor.value);
    editor.showErrors(c.errors);
    if (!c.errors.length) {
      song = c;
      showRoll(c);
    }
    showLength();
    compiledState(c.errors.length);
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
  song = c;
  showRoll(c);
  return c;
}

// ---- The piano roll: of the last compile without errors, just made.

let rolled = null;  // the text the roll shows: a Play of the same text draws nothing anew

function showRoll(c) {
  if (editor.value === rolled) return;
  rolled = editor.value;
  roll.show(notesOf(c.score, c.length, (i) => engine.origin(i)), engine.bars(editor.value), c.length, c.loop);
}

// The line and column (bytes, from 1) of the text at offset.
function placeOf(offset) {
  const v = editor.value;
  const start = v.lastIndexOf('\n', offset - 1) + 1;
  let line = 1;
  for (let i = v.indexOf('\n'); i >= 0 && i < offset; i = v.indexOf('\n', i + 1)) ++line;
  return { line, col: new TextEncoder().encode(v.slice(start, offset)).length + 1 };
}

function caretMoved() {
  const { line, col } = placeOf($('text').selectionStart);
  roll.caretAt(line, col);
}

// A note clicked: the caret goes to the text that made it, and it plays alone in the song.
function picked(n) {
  const c = compiled();
  if (!c) return Promise.resolve();
  editor.jump(n.line, n.col);
  const t = $('text');
  t.setSelectionRange(t.selectionStart, t.selectionStart);
  caretMoved();
  return playScore(c, { skip: n.start, until: n.end, keep: (n.end - n.start) / RATE });
}

// Puts text in the editor as one undoable step; the text it held goes to
// the earlier songs, unless it is the demo, the template or nothing.
function replaceSong(text) {
  const old = editor.value;
  if (old.trim() !== '' && old !== text && old !== demo && old !== BLANK) store.songs.keep(old);
  if (old !== text) editor.forget();  // what plays is no line of this text
  editor.replace(text);
  showSongs();
  showNotes([]);
}

// Lines a tool said about the song it made (a MIDI file's warnings), under the editor.
function showNotes(lines, error = false) {
  $('notes').replaceChildren(...lines.map((l) => {
    const li = document.createElement('li');
    li.textContent = l;
    return li;
  }));
  $('notes').classList.toggle('error', error);
}

function showSongs() {
  const list = store.songs.list();
  const options = list.map((s, i) => {
    const o = document.createElement('option');
    const first = s.text.split('\n').map((l) => l.trim()).find((l) => l !== '') || '';
    const when = new Date(s.at).toLocaleString([], { dateStyle: 'short', timeStyle: 'short' });
    o.value = String(i);
    o.textContent = `${when}  ${first.replace(/^;\s*/, '').slice(0, 40)}`;
    return o;
  });
  $('songs').replaceChildren($('songs').options[0], ...options);
  $('songs').value = '';
  $('songs').disabled = list.length === 0;
}

// ---- Links: the song in the page's address

async function share() {
  const link = await linkOf(editor.value);
  history.replaceState(null, '', link);
  window.zek.lastLink = link;
  try {
    await navigator.clipboard.writeText(link);
    status(`the link to this song is in the address bar and copied (${link.length} characters)`);
  } catch {
    status(`the link to this song is in the address bar (${link.length} characters)`);
  }
}

// A link's song goes into the editor as a replace (the song before it to
// the earlier songs); the address loses it, so a reload keeps what is edited.
async function openLink() {
  const hash = location.hash;
  if (hash.startsWith(SOUND_KEY)) {
    openSoundLink(hash);
    return;
  }
  if (!holdsSong(hash)) return;
  history.replaceState(null, '', `${location.pathname}${location.search}`);
  try {
    replaceSong(await songOf(hash));
    status('opened the song of the link');
  } catch (e) {
    status(`the link holds no song: ${e.message}; the text is as it was`, true);
  }
}

// A link's recipe goes to the Sounds panel; the address loses it, as a song's.
async function openSoundLink(hash) {
  history.replaceState(null, '', `${location.pathname}${location.search}`);
  showPanel('sounds');
  try {
    await sounds.openLink(hash);
    status('opened the sound of the link');
  } catch (e) {
    status(`the link holds no sound: ${e.message}`, true);
  }
}

// ---- Playing

function report(m) {
  if (m.type === 'refused') {
    status(`The engine's queue refused a ${m.what} request; try again.`, true);
    return;
  }
  shown.levels = m.levels;
  shown.scope = m.scope;
  draw();
  $('keys').querySelectorAll('li').forEach((li, i) => li.classList.toggle('playing', ((m.effects >> i) & 1) === 1));
  if (m.gen !== player.gen) return;  // from before the last Play or Stop
  quiet = m.playing || m.effects !== 0 || m.keeping ? 0 : quiet + 1;
  if (quiet >= IDLE) player.rest();  // nothing to hear: the audio stops until the next sound
  $('clips').textContent = `clipped ${m.clipped}`;
  if (m.playing) {  // time and lines stand still once the score has ended or stopped
    at = m.time;
    const s = m.time / RATE;
    $('time').textContent = `${Math.floor(s / 60)}:${(s % 60).toFixed(2).padStart(5, '0')}`;
    shown.lines = m.levels.map((_, t) => engine.line(m.nidx, t));
  } else if (playing) {
    stopped('the song has ended');
  }
}

// A frame is drawn when the worklet has reported or the page has stopped:
// none while nothing plays.
function draw() {
  if (drawing) return;
  drawing = true;
  requestAnimationFrame(frame);
}

function frame() {
  drawing = false;
  const lines = shown.lines.map((l) => editor.where(l));
  drawScope($('scope'), shown.scope);
  drawMeters($('meters'), shown.levels, lines);
  if ($('levels').offsetParent !== null) drawMeters($('levels'), shown.levels, lines);
  editor.showPlaying(shown.lines);
  roll.playhead(playing ? at : -1);
}

function stopped(why) {
  playing = false;
  shown.lines = shown.lines.map(() => 0);
  editor.showPlaying(shown.lines);
  draw();
  status(why);
}

// The score's records with the tracks that are not heard silenced: their
// keys never go on (a record of nothing in place of each key on, so the
// records keep their places for the lines and the loop).
function heard(records) {
  const audible = tracks.some((t) => t.solo) ? tracks.map((t) => t.solo) : tracks.map((t) => !t.mute);
  if (audible.every((a) => a)) return records;
  const out = records.slice();
  for (let at = 0; at + 8 <= out.length; at += 8) {
    if (out[at] === NOTE_KEYON && out[at + 1] < CHANNELS && !audible[out[at + 1]]) out[at] = NOTE_NOP;
  }
  return out;
}

// Plays the score c from the top, or a part of it: from the sample skip,
// until the sample until (0: its end); keep: seconds the worklet keeps for captured().
async function playScore(c, { keep = 0, skip = 0, until = 0 } = {}) {
  engine.follow();
  editor.follow();
  playing = true;
  quiet = 0;
  song = c;
  $('time').textContent = '0:00.00';
  $('clips').textContent = 'clipped 0';
  status(skip > 0 || until > 0 ? `playing from ${seconds(skip)}${until > 0 ? ` to ${seconds(until)}` : ''}`
    : 'playing');
  await player.play(heard(c.score), { length: c.loop < 0 ? c.length : 0, skip, until, keep: Math.round(keep * RATE) });
}

// The sample at which the text at offset begins to sound (-1: nothing after it), of the last compile.
function timeAt(offset) {
  const { line, col } = placeOf(offset);
  return engine.timeAt(line, col);
}

// Plays from the cursor to the end, or the selection: from where its text
// begins to sound to where the text after it does.
function playPart(keep = 0) {
  const c = compiled();
  if (!c) return Promise.resolve();
  const t = $('text');
  const from = timeAt(t.selectionStart);
  if (from < 0) {
    status('Nothing sounds after the cursor.', true);
    return Promise.resolve();
  }
  const to = t.selectionEnd > t.selectionStart ? timeAt(t.selectionEnd) : -1;
  return playScore(c, { keep, skip: from, until: to > from ? to : 0 });
}

function play() {
  const c = compiled();
  return c ? playScore(c) : Promise.resolve();
}

function stop() {
  player.stop();
  stopped('stopped');
}

// Mute and solo, per track: a change while a score plays goes on from where it was.
function showTracks() {
  $('tracks').replaceChildren(...tracks.map((t, i) => {
    const li = document.createElement('li');
    const name = document.createElement('b');
    name.textContent = TRACKS[i];
    const toggle = (what, label, title) => {
      const b = document.createElement('button');
      b.textContent = label;
      b.title = `${title} track ${TRACKS[i]}`;
      b.setAttribute('aria-label', `${label} ${TRACKS[i]}: ${title.toLowerCase()} track ${TRACKS[i]}`);
      b.setAttribute('aria-pressed', String(t[what]));
      b.onclick = () => {
        t[what] = !t[what];
        showTracks();
        if (playing && song) playScore(song, { skip: at });
      };
      return b;
    };
    li.append(name, toggle('mute', 'M', 'Mute'), toggle('solo', 'S', 'Solo'));
    return li;
  }));
}

// ---- Effects

function showKeys() {
  $('keys').replaceChildren(...Array.from({ length: KEYS }, (_, i) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    const k = keys[i];
    li.dataset.slot = b.dataset.slot = i;
    li.classList.toggle('empty', !k);
    const number = document.createElement('b');
    number.textContent = String(i + 1);
    const kbd = document.createElement('kbd');
    kbd.textContent = `Ctrl+${i + 1}`;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = k ? `${k.name} (${k.seconds})` : 'empty';
    b.append(number, ' ', name, ' ', kbd);  // the name is the text shown
    b.title = k ? `Effect key ${i + 1}: ${k.name}, ${k.seconds}` : `Effect key ${i + 1}: drop a WAV or a sound-effect file on it`;
    b.setAttribute('aria-keyshortcuts', `${i + 1} Control+${i + 1}`);
    li.append(b);
    return li;
  }));
}

function dropped(text, error = false) {
  const p = document.createElement('p');
  p.textContent = text;
  p.classList.toggle('error', error);
  $('dropped').replaceChildren(p);
  return p;
}

// Puts an effect's samples (the bytes the loader gives) on key slot + 1.
function putOnKey(slot, name, samples) {
  player.effect(slot, samples);
  keys[slot] = { name, seconds: seconds(samples.length / 2) };
  showKeys();
  dropped(`${name}: key ${slot + 1}`);
  store.effects.save(slot, { name, samples });
}

// Converts a file for key slot + 1 and puts it there.
async function effect(name, bytes, slot) {
  const r = await convert(name, bytes);
  r.slot = slot;
  if (r.samples) {
    putOnKey(slot, name, r.samples);
    return r;
  }
  const why = r.status ? `${r.error} (zekwav exit status ${r.status})` : r.error;
  dropped(`${name}: ${why}`, true);
  const info = r.status ? describe(bytes) : null;
  if (info) {
    r.described = info.text;
    offer(name, bytes, slot, info);
  }
  return r;
}

// A WAV zekwav refuses, converted on request as the docs do it with sox.
function offer(name, bytes, slot, info) {
  const p = document.createElement('p');
  const differs = info.text !== TAKES;
  p.textContent = differs
    ? `${name} is ${info.text}; zekwav takes ${TAKES}. `
    : `${name} is ${info.text}, but not laid out as zekwav reads it. `;
  const b = document.createElement('button');
  b.textContent = `Convert to ${TAKES}`;
  b.onclick = () => { window.zek.lastDrop = converted(name, bytes, slot); };
  p.append(b);
  $('dropped').append(p);
}

async function converted(name, bytes, slot) {
  const base = name.replace(/\.[^.]*$/, '') || name;
  const wavName = `${base}-${RATE}.wav`;
  let samples;
  try {
    samples = await resample(bytes);
  } catch (e) {
    dropped(`${name}: the browser cannot read it either (${e.message || e})`, true);
    return { error: String(e) };
  }
  const wav = engine.wav(samples);
  const r = await effect(wavName, wav, slot);
  const intro = document.createElement('p');
  intro.textContent = `${name} (${describe(bytes).text}), converted as the docs do it with sox, then by zekwav:`;
  const steps = document.createElement('pre');
  steps.textContent = `sox ${quote(name)} -r ${RATE} -c 1 -b 16 -e signed-integer ${quote(wavName)}\n`
    + `zekwav ${quote(wavName)} ${quote(`${base}-${RATE}.eff`)}`;
  const keep = document.createElement('a');
  keep.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
  keep.download = wavName;
  keep.textContent = `Download ${wavName}`;
  $('dropped').prepend(intro, steps);
  $('dropped').append(keep);
  return Object.assign(r, { wav, steps: steps.textContent.split('\n') });
}

// ---- Opening files: a score goes into the editor, a picture to its panel,
// the rest to the keys.

// Whether bytes read as text a person wrote: UTF-8 with no control
// characters but tabs, line ends and form feeds (a byte-order mark is fine).
function isText(bytes) {
  try {
    return !/[\u0000-\u0008\u000b\u000e-\u001f\u007f]/.test(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return false;
  }
}

// 'score', 'midi', 'effect', 'recipe', 'foreign' (a jsfxr sound's JSON or a
// ZzFX call, for the Sounds panel to import) or 'picture': by the file's name and
// first bytes. Only text goes into the editor (or the Sounds panel): any
// other file is taken as a picture, which converts or is refused with the
// converter's reason, and the score stays as it was.
function fileKind(name, bytes) {
  const text = isText(bytes);
  if (text && (/\.json$/i.test(name) || /^\s*zzfx\s*\(/i.test(new TextDecoder().decode(bytes.subarray(0, 64))))) {
    return 'foreign';
  }
  if (text && /\.(mml|txt)$/i.test(name)) return 'score';
  if (isMidi(name, bytes)) return 'midi';
  const riff = bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'RIFF';
  if (/\.(wav|eff)$/i.test(name) || riff || isEffectFile(bytes)) return 'effect';
  if (/\.(bmp|png|chr|gif)$/i.test(name) || pictureKind('', bytes) || !text) return 'picture';
  return /\.sfx$/i.test(name) ? 'recipe' : 'score';
}

function openScore(name, bytes) {
  replaceSong(new TextDecoder().decode(bytes));
  nameSong(name.replace(/\.(mml|txt)$/i, ''));
  status(`opened ${name}`);
  return { name, opened: true };
}

function nameSong(base) {
  if (!base) return;
  $('name').value = base;
  saveSettings();
  showLength();
}

// A MIDI file becomes the editor's text as zekmidi converts it, with its
// defaults: one undoable replace, and its warnings under the editor.
async function openMidi(name, bytes) {
  status(`converting ${name} ...`);
  const r = await fromMidi(bytes, name);
  if (r.text === null) {
    status(`${name}: zekmidi exit status ${r.status}; the text is as it was`, true);
    showNotes(r.messages, true);
    return r;
  }
  replaceSong(r.text);
  nameSong(name.replace(/\.midi?$/i, ''));
  showNotes(r.messages);
  const n = r.messages.length;
  status(`converted ${name} as ${r.command}${n ? `: ${n} warning${n > 1 ? 's' : ''} under the editor` : ''}`);
  return r;
}

// Files dropped or opened; effects go to key slot (or the next free one) on.
function open(files, slot) {
  const free = () => [...Array(KEYS).keys()].find((i) => !keys[i]) ?? 0;
  let at = slot ?? null;
  let done = Promise.resolve(null);
  for (const file of files) {
    const bytes = file.arrayBuffer().then((b) => new Uint8Array(b));
    done = done.then(() => bytes).then((b) => {
      const kind = fileKind(file.name, b);
      if (kind === 'score') return openScore(file.name, b);
      if (kind === 'midi') return openMidi(file.name, b);
      if (kind === 'picture') {
        showPanel('pictures');
        return pictures.open(file.name, b);
      }
      if (kind === 'recipe') {
        showPanel('sounds');
        return sounds.open(file.name, new TextDecoder().decode(b));
      }
      if (kind === 'foreign') {
        showPanel('sounds');
        return sounds.importSound(file.name, new TextDecoder().decode(b));
      }
      const key = at ?? free();
      at = (key + 1) % KEYS;
      return effect(file.name, b, key);
    });
  }
  window.zek.lastDrop = done;
  done.catch((e) => status(e.message, true));
}

function dropEvent(e) {
  e.preventDefault();
  const onKey = e.target.closest && e.target.closest('#keys li');
  open(Array.from(e.dataTransfer.files), onKey ? Number(onKey.dataset.slot) : undefined);
}

// ---- Keys: from anywhere, the editor included.

function pressed(e) {
  const command = (e.ctrlKey || e.metaKey) && !e.altKey;
  const digit = /^Digit[1-9]$/.test(e.code) ? Number(e.code[5]) : /^[1-9]$/.test(e.key) ? Number(e.key) : 0;
  if (command && e.key === 'Enter' && e.shiftKey) {
    e.preventDefault();
    playPart();
  } else if (command && e.key === 'Enter') {
    e.preventDefault();
    if (playing) stop();
    else play();
  } else if (digit && (command || (!e.ctrlKey && !e.metaKey && !e.altKey
      && !e.target.closest('textarea, input, select')))) {
    if (command) e.preventDefault();
    if (keys[digit - 1]) player.key(digit - 1);
  }
}

// ---- Downloads

// The download's file name: any name, without a path or a known extension.
function fileName() {
  const name = $('name').value.replace(/[/\\\u0000-\u001f]/g, '_').trim().replace(/\.(mml|score|c|wav|mid)$/i, '');
  return name || 'song';
}

// The C name for a file name, one zekmml --c takes: letters and digits, a single
// _ between them, not a digit first, at most 31 characters (what every C
// compiler tells apart); a name C or the headers keep gets _song after it.
function cName(file) {
  let n = file.replace(/[^A-Za-z0-9]+/g, '_').replace(/^_+|_+$/g, '');
  if (/^[0-9]/.test(n)) n = `song_${n}`;
  n = n.slice(0, 31).replace(/_+$/, '');
  if (n && engine.cNameProblem(n)) n = `${n.slice(0, 26).replace(/_+$/, '')}_song`;
  return n && !engine.cNameProblem(n) ? n : 'song';
}

// How long the WAV is: the whole song when it ends, the seconds asked for when it loops.
function wavSamples(c) {
  return c.loop < 0 ? Math.min(c.length, 3600 * RATE) : Math.round(Number($('seconds').value) * RATE);
}

// The shortest decimal seconds zekplay -t turns back into exactly samples.
function exactSeconds(samples) {
  for (let d = 2; d < 9; ++d) {
    const s = (samples / RATE).toFixed(d);
    if (Math.round(Number(s) * RATE) === samples) return s;
  }
  return String(samples / RATE);
}

// The effect hits of the WAV: "K@T,T K@T", each an effect key and the
// seconds it starts at, each hit list in a slot of its own, in order, as
// zekplay -e FILE@T,T loads them: [{slot, name, at: [seconds]}]. Throws
// on a hit it cannot take.
function hits() {
  const words = $('hits').value.trim().split(/\s+/).filter((w) => w !== '');
  if (words.length > SLOTS) throw new Error(`At most ${SLOTS} effect hits lists, one a slot, as zekplay takes them.`);
  return words.map((w) => {
    const m = /^([1-9])@(.+)$/.exec(w);
    const at = m ? m[2].split(',').map((t) => (/^\d+(\.\d+)?$|^\.\d+$/.test(t) ? Number(t) : NaN)) : [];
    if (!m || at.some((t) => !(t >= 0 && t <= 3600))) {
      throw new Error(`Effect hits are a key and its start times in seconds from 0 to 3600, as in 1@0.5,2: ${w}`);
    }
    const slot = Number(m[1]) - 1;
    if (!keys[slot]) throw new Error(`Key ${m[1]} has no effect for the hits ${w}: drop one on it first.`);
    return { slot, name: keys[slot].name.replace(/\.[^.]*$/, '') || keys[slot].name, at };
  });
}

function showLength() {
  const ends = song && song.loop < 0;
  $('seconds').disabled = Boolean(ends);
  $('length').textContent = !song ? ''
    : ends ? `The song ends after ${seconds(song.length)}: the WAV lasts as long; seconds apply to a song that loops.`
      : `The song loops from ${seconds(song.loop)}: the WAV lasts the seconds given.`;
  const n = fileName();
  const t = song && ends ? exactSeconds(wavSamples(song)) : $('seconds').value;
  let effects = '';
  try {
    effects = hits().map((h) => ` -e ${quote(`${h.name}.eff@${h.at.join(',')}`)}`).join('');
    $('hits').removeAttribute('aria-invalid');
  } catch {
    $('hits').setAttribute('aria-invalid', 'true');
  }
  $('command').textContent = `zekplay -s ${quote(`${n}.mml`)} -t ${t}${effects} ${quote(`${n}.wav`)}`;
}

const downloads = {
  mml: (n) => download(`${n}.mml`, editor.value, 'text/plain'),
  score: (n) => { const c = compiled(); if (c) download(`${n}.score`, c.score, 'application/octet-stream'); },
  c: (n) => { if (compiled()) download(`${n}.c`, engine.cSource(cName(n), `${n}.mml`), 'text/x-csrc'); },
  mid: async (n) => {
    if (!compiled()) return;
    const r = await toMidi(editor.value, n);
    if (r.mid) download(`${n}.mid`, r.mid, 'audio/midi');
    if (r.messages.length) status(r.messages.join(' '), !r.mid);
  },
  wav: async (n) => {
    const c = compiled();
    if (!c) return;
    const samples = wavSamples(c);
    const effects = hits().map((h) => ({ samples: player.effects[h.slot], at: h.at }));
    if (!(samples >= 1)) throw new Error(c.loop < 0 ? 'The song is empty: there is nothing to render.'
      : 'The seconds must be a length above 0.');
    status('rendering ...');
    download(`${n}.wav`, engine.wav(await player.render(c.score, samples / RATE, effects)), 'audio/wav');
    const n2 = effects.reduce((k, e) => k + e.at.length, 0);
    status(`${n}.wav: ${seconds(samples)}${n2 ? `, ${n2} effect hit${n2 > 1 ? 's' : ''}` : ''}`);
  },
};

// ---- Settings kept between visits

function saveSettings() {
  store.settings.save({ name: $('name').value, seconds: $('seconds').value, loop: $('loop').checked,
                        hits: $('hits').value });
}

function loadSettings() {
  const s = store.settings.load();
  if (typeof s.name === 'string') $('name').value = s.name;
  if (typeof s.seconds === 'string' && s.seconds !== '') $('seconds').value = s.seconds;
  if (typeof s.hits === 'string') $('hits').value = s.hits;
  $('loop').checked = s.loop === true;
  player.loop($('loop').checked);
}

async function loadEffects() {
  for (const [slot, e] of await store.effects.load()) {
    if (!(slot >= 0 && slot < KEYS) || !e || !(e.samples instanceof Uint8Array)) continue;
    player.effect(slot, e.samples);
    keys[slot] = { name: e.name, seconds: seconds(e.samples.length / 2) };
  }
  showKeys();
}

// ---- Panels: one shows at a time; more panels are more tabs.

function tabs() {
  const list = [...document.querySelectorAll('[role="tab"]')];
  const choose = (tab) => {
    panelShown[tab.getAttribute('aria-controls')]?.();
    for (const t of list) {
      const on = t === tab;
      t.setAttribute('aria-selected', String(on));
      t.tabIndex = on ? 0 : -1;
      $(t.getAttribute('aria-controls')).hidden = !on;
    }
  };
  showPanel = (id) => choose(list.find((t) => t.getAttribute('aria-controls') === id));
  list.forEach((t, i) => {
    t.onclick = () => choose(t);
    t.onkeydown = (e) => {
      const step = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
      if (!step) return;
      const next = list[(i + step + list.length) % list.length];
      choose(next);
      next.focus();
    };
  });
}

// The reference shows under the panel shown, or goes.
function showReference(on) {
  $('reference').hidden = !on;
  $('tab-reference').setAttribute('aria-expanded', String(on));
  if (on) $('ref-search').focus();
}

// The rows that hold every word searched for show, the rest go.
function search() {
  const words = $('ref-search').value.toLowerCase().split(/\s+/).filter((w) => w !== '');
  let shownRows = 0;
  for (const table of $('reference').querySelectorAll('table')) {
    let any = false;
    for (const tr of table.tBodies[0].rows) {
      const text = tr.textContent.toLowerCase();
      tr.hidden = !words.every((w) => text.includes(w));
      any ||= !tr.hidden;
      shownRows += tr.hidden ? 0 : 1;
    }
    table.hidden = !any;
  }
  $('ref-none').textContent = !words.length ? '' : shownRows ? `${shownRows} row${shownRows > 1 ? 's hold' : ' holds'}`
    + ` ${words.map((w) => `"${w}"`).join(' and ')}` : `No command's row holds ${words.map((w) => `"${w}"`).join(' and ')}`;
}

// The score language's commands, as the docs list them, coloured as the editor colours them.
function reference() {
  const panel = $('reference');
  const h = document.createElement('p');
  h.className = 'hint';
  h.textContent = `The score language's commands, as ${REFERENCE.source} lists them.`;
  panel.append(h);
  $('tab-reference').onclick = () => showReference($('reference').hidden);
  $('ref-search').oninput = search;
  for (const t of REFERENCE.tables) {
    const table = document.createElement('table');
    const head = table.createTHead().insertRow();
    for (const cell of t.header) head.appendChild(document.createElement('th')).innerHTML = cell;
    const body = table.createTBody();
    for (const row of t.rows) {
      const tr = body.insertRow();
      for (const cell of row) tr.insertCell().innerHTML = cell;
      for (const code of tr.cells[0].querySelectorAll('code')) code.innerHTML = highlight(code.textContent);
    }
    panel.append(table);
  }
}

// ---- The hook for tests and tools

function hook() {
  return {
    engine: engine.name,
    async compile(text) {
      const { errors, score, length, loop } = engine.compile(text);
      return { errors, score, length, loop };
    },
    // options.effects: [{eff: a sound-effect file (Uint8Array), at: [seconds]}]
    async render(text, secs, options = {}) {
      const c = engine.compile(text);
      if (c.errors.length) throw new Error(`the score has errors: ${JSON.stringify(c.errors)}`);
      const effects = [];
      for (const e of options.effects || []) {
        const r = await convert('effect.eff', e.eff);
        if (!r.samples) throw new Error(r.error);
        effects.push({ samples: r.samples, at: e.at });
      }
      return player.render(c.score, secs, effects);
    },
    async wav(text, secs) {
      const c = engine.compile(text);
      if (c.errors.length) throw new Error('the score has errors');
      return engine.wav(await player.render(c.score, secs));
    },
    async cSource(text, name) {
      engine.compile(text);
      return engine.cSource(name, `${name}.mml`);
    },
    // Puts text in the editor (a step undo takes back) and plays it live as Play does;
    // resolves once its first samples are rendered.
    async play(text) {
      if (editor.value !== text) editor.value = text;
      const c = compiled();
      if (!c) throw new Error(`the score has errors: ${JSON.stringify(engine.compile(text).errors)}`);
      await playScore(c, { keep: HOOK_KEEP });
    },
    stop: async () => stop(),
    // Plays the part at the editor's cursor or selection as From cursor does,
    // keeping its first 30 seconds for captured(); resolves to {skip, until}.
    async part() {
      await playPart(HOOK_KEEP);
      return { skip: timeAt($('text').selectionStart), until: timeAt($('text').selectionEnd) };
    },
    // The first secs seconds of samples (Int16Array) the live worklet made
    // since the last hook play; waits for them to be played.
    captured: (secs) => player.captured(Math.round(secs * RATE)),
    // A MIDI file converted as a drop converts it (not shown): {status,
    // messages, text} (midi.js).
    midi: (bytes, name) => fromMidi(bytes, name),
    // A recipe's errors, [{line, col, message}], or its samples (Int16Array), as
    // the Sounds panel makes them, in an instance of its own.
    async sfx(text) {
      const m = await (hookSfx ??= sfxModule());
      const errors = m.parse(text);
      return { errors, samples: errors.length ? new Int16Array(0) : m.render() };
    },
    // A picture's file converted as the Pictures panel converts it (not shown):
    // {status, message, chr, ...} (picture.js).
    picture: (bytes, name) => picture(bytes, name),
    tokens,
    cName,
    // The piano roll as drawn: its notes ({track, key, start, end, line, col,
    // box: where it is drawn, in px of the canvas, current: the caret is on it}), bar lines.
    roll: () => {
      const on = new Set(roll.current());
      return { notes: roll.notes.map((n) => ({ ...n, box: roll.box(n), current: on.has(n) })), bars: roll.bars };
    },
    // The last note clicked on the roll: the promise of its play.
    lastPick: null,
    // The live AudioContext's state ('none' before the first sound).
    audio: () => player.node?.context.state ?? 'none',
    lastDrop: null,      // the last drop's or open's outcome: {status, stdout, stderr, eff, samples, error, slot, ...}
    lastDownload: null,  // {name, bytes} of the last download
    lastLink: null,      // the address Share made last
    sounds: () => sounds,  // the Sounds panel
  };
}

async function start() {
  engine = await load(variant());
  player = new Player(engine.bytes, report);
  editor = new Editor({ box: $('code'), gutter: $('gutter'), shade: $('shade'), text: $('text'), errors: $('errors') });
  roll = new Roll($('roll'), (n) => { window.zek.lastPick = picked(n); });
  document.addEventListener('selectionchange', () => { if (document.activeElement === $('text')) caretMoved(); });
  window.addEventListener('resize', () => roll.draw());
  $('engine').textContent = `engine: ${engine.name}`;
  demo = await (await fetch('demo.mml')).text();
  $('text').addEventListener('input', edited);
  $('demo').onclick = () => replaceSong(demo);
  $('blank').onclick = () => replaceSong(BLANK);
  $('songs').onchange = (e) => {
    const s = store.songs.list()[Number(e.target.value)];
    if (s) replaceSong(s.text);
  };
  $('open').onclick = () => $('file').click();
  $('share').onclick = () => share().catch((e) => status(`no link: ${e.message}`, true));
  $('file').onchange = (e) => {
    open(Array.from(e.target.files));
    e.target.value = '';
  };
  $('play').onclick = play;
  $('part').onclick = () => playPart();
  showTracks();
  $('show-log').onclick = () => {
    const open = $('log').hidden;
    $('log').hidden = !open;
    $('show-log').setAttribute('aria-expanded', String(open));
  };
  $('stop').onclick = stop;
  $('loop').onchange = (e) => {
    player.loop(e.target.checked);
    saveSettings();
  };
  for (const [what, f] of Object.entries(downloads)) {
    $(`get-${what}`).onclick = () => Promise.resolve(f(fileName())).catch((e) => status(e.message, true));
  }
  $('keys').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-slot]');
    if (b && keys[b.dataset.slot]) player.key(Number(b.dataset.slot));
  });
  $('name').oninput = $('seconds').oninput = $('hits').oninput = () => {
    saveSettings();
    showLength();
  };
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', dropEvent);
  document.addEventListener('keydown', pressed);
  tabs();
  reference();
  pictures = new Pictures({
    panel: $('pictures'), message: $('picture-message'), picture: $('picture'), palette: $('palette'),
    pointed: $('pointed'), zoom: $('zoom'), frame: $('picture-frame'), frames: $('picture-frames'),
    report: $('picture-report'), chr: $('get-chr'), png: $('get-png'),
    sheet: $('png-sheet'), command: $('png-command'),
  }, (name, bytes, type) => download(name, bytes, type));
  sounds = new Sounds({
    panel: $('sounds'), undoButton: $('sfx-undo'), redoButton: $('sfx-redo'), shareButton: $('sfx-share'),
    madeList: $('sfx-made'), presets: $('sfx-presets'), wave: $('sfx-wave'), pitch: $('sfx-pitch'),
    info: $('sfx-info'), play: $('sfx-play'),
    key: $('sfx-key'), put: $('sfx-put'), text: $('sfx-text'), errors: $('sfx-errors'), controls: $('sfx-controls'),
    refused: $('sfx-refused'), name: $('sfx-name'), getSfx: $('get-sfx'), getEff: $('get-eff'),
    getWav: $('get-sfx-wav'), command: $('sfx-command'), importText: $('sfx-import-text'),
    importButton: $('sfx-import'), importFile: $('sfx-import-file'), importSaid: $('sfx-import-said'),
  }, {
    play: (samples) => {
      player.effect(PREVIEW, bytesOf(samples));
      player.key(PREVIEW);
    },
    put: (slot, name, samples) => putOnKey(slot, name, bytesOf(samples)),
    wav: (samples) => engine.wav(samples),
    eff: async (name, wav) => {
      const r = await convert(name, wav);
      if (!r.eff) status(`${name}: ${r.error}`, true);
      return r.eff;
    },
    download: (name, bytes, type) => download(name, bytes, type),
    save: (text) => store.sound.save(text),
    favourites: store.favourites,
  }, store.sound.load());
  panelShown.sounds = () => sounds.ready().catch((e) => status(`the Sounds panel did not start: ${e.message}`, true));
  loadSettings();
  await loadEffects();
  showSongs();
  const saved = store.text.load();
  editor.start(saved !== null ? saved : demo);
  window.zek = Object.assign(window.zek, hook());
  draw();
  status('ready');
  await openLink();
  window.addEventListener('hashchange', openLink);
}

// window.zek.ready resolves once the page can compile and play.
window.zek = { ready: start().catch((e) => { status(`zek studio did not start: ${e.message}`, true); throw e; }) };
