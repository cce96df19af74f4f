// SPDX-License-Identifier: Zlib
// The piano roll: the compiled score's notes per track over time, with its
// bar lines, the playhead and the note of the text at the caret, on a
// canvas that shows a stretch of the song around what matters now.
import { RATE, CHANNELS } from './constants.js';

const NOTE_KEYON = 5, NOTE_KEYOFF = 6, NOTE_WAIT = 7, NOTE_JUMP = 9;  // record types (zemint.h)
const PER_SECOND = 64;  // px of the roll a second of the song takes
const COLOURS = ['#7fd4a8', '#82b4ff', '#ecdf9c', '#f5a97f', '#e0a0ff', '#ff8fa3'];  // tracks A to F

// The notes of a score's records (Uint8Array, 8 bytes each) in the order
// they come, each from its key-on to the track's next key-off or key-on (or
// the end): {track, key, start, end, line, col}; origin(i): where record i
// comes from. A loop's records come once, as the file holds them.
export function notesOf(records, length, origin) {
  const notes = [];
  const open = new Array(CHANNELS).fill(null);
  const view = new DataView(records.buffer, records.byteOffset, records.byteLength);
  let now = 0;
  for (let i = 0; 8 * i + 8 <= records.length; ++i) {
    const type = records[8 * i], track = records[8 * i + 1], val = view.getUint32(8 * i + 4, true);
    if ((type === NOTE_KEYON || type === NOTE_KEYOFF) && track < CHANNELS && open[track]) {
      open[track].end = now;
      open[track] = null;
    }
    if (type === NOTE_KEYON && track < CHANNELS) {
      const { line, col } = origin(i);
      open[track] = { track, key: records[8 * i + 3], start: now, end: length, line, col };
      notes.push(open[track]);
    }
    if (type === NOTE_WAIT) now += val;
    if (type === NOTE_JUMP) break;
  }
  for (const n of open) if (n && n.end < n.start) n.end = n.start;
  return notes;
}

export class Roll {
  // canvas: where it draws; picked(note): a note was clicked.
  constructor(canvas, picked) {
    this.canvas = canvas;
    this.notes = [];
    this.bars = [];
    this.length = 0;
    this.loop = -1;
    this.at = -1;         // the playhead's sample (-1: none)
    this.caret = null;    // {line, col} of the caret
    this.left = 0;        // the sample at the roll's left edge
    canvas.addEventListener('click', (e) => {
      const r = canvas.getBoundingClientRect();
      const n = this.noteAt(e.clientX - r.left, e.clientY - r.top);
      if (n) picked(n);
    });
  }

  // A new compile: its notes, bar lines, length and loop point.
  show(notes, bars, length, loop) {
    Object.assign(this, { notes, bars, length, loop });
    this.keys = this.range();  // once a compile, not once a note drawn
    this.draw();
  }

  // The score's own time while it plays (a loop's passes folded back), or -1.
  playhead(sample) {
    if (sample >= 0 && this.loop >= 0 && sample >= this.length && this.length > this.loop) {
      sample = this.loop + ((sample - this.loop) % (this.length - this.loop));
    }
    this.at = sample;
    this.draw();
  }

  // The caret stands at line, col (bytes, from 1): the note it is on shows.
  caretAt(line, col) {
    this.caret = { line, col };
    this.draw();
  }

  // The notes the caret is on: those the last command at or before it on its line made.
  current() {
    if (!this.caret) return [];
    let col = 0;
    for (const n of this.notes) if (n.line === this.caret.line && n.col <= this.caret.col && n.col > col) col = n.col;
    return this.notes.filter((n) => n.line === this.caret.line && n.col === col);
  }

  // Where a note is drawn, in CSS px of the canvas: {x, y, w, h}.
  box(n) {
    const { low, rows } = this.keys || this.range();
    const h = Math.max(2, Math.min(8, (this.canvas.clientHeight - 4) / rows));
    const y = this.canvas.clientHeight - 2 - (n.key - low + 1) * h;
    const x = ((n.start - this.left) / RATE) * PER_SECOND;
    return { x, y, w: Math.max(2, ((n.end - n.start) / RATE) * PER_SECOND - 1), h: h - 1 };
  }

  range() {
    let low = 84, high = 0;
    for (const n of this.notes) low = Math.min(low, n.key), high = Math.max(high, n.key);
    return high < low ? { low: 0, rows: 1 } : { low, rows: high - low + 1 };
  }

  noteAt(x, y) {
    return this.notes.find((n) => {
      const b = this.box(n);
      return x >= b.x && x <= b.x + b.w + 1 && y >= b.y - 1 && y <= b.y + b.h + 1;
    }) || null;
  }

  // The left edge follows the playhead, else the caret's note, a quarter of the width in.
  follow(width) {
    const span = (width / PER_SECOND) * RATE;
    const focus = this.at >= 0 ? this.at : this.current()[0]?.start;
    if (focus === undefined) return;
    if (focus < this.left || focus > this.left + span * 0.9) this.left = Math.max(0, focus - span / 4);
  }

  draw() {
    const c = this.canvas, w = c.clientWidth, h = c.clientHeight;
    if (w === 0 || h === 0) return;  // not shown
    const scale = window.devicePixelRatio || 1;
    if (c.width !== Math.round(w * scale) || c.height !== Math.round(h * scale)) {
      c.width = Math.round(w * scale);
      c.height = Math.round(h * scale);
    }
    const g = c.getContext('2d');
    g.setTransform(scale, 0, 0, scale, 0, 0);
    const style = getComputedStyle(c);
    g.fillStyle = style.backgroundColor;
    g.fillRect(0, 0, w, h);
    this.follow(w);
    const x = (sample) => ((sample - this.left) / RATE) * PER_SECOND;
    g.fillStyle = style.borderTopColor;
    for (const b of this.bars) if (x(b) >= 0 && x(b) <= w) g.fillRect(Math.round(x(b)), 0, 1, h);
    const on = new Set(this.current());
    for (const n of this.notes) {
      const b = this.box(n);
      if (b.x > w || b.x + b.w < 0) continue;
      g.fillStyle = COLOURS[n.track];
      g.globalAlpha = on.has(n) ? 1 : 0.6;
      g.fillRect(b.x, b.y, b.w, b.h);
      if (on.has(n)) {
        g.strokeStyle = style.color;
        g.strokeRect(b.x - 1.5, b.y - 1.5, b.w + 3, b.h + 3);
      }
    }
    g.globalAlpha = 1;
    if (this.at >= 0) {
      g.fillStyle = style.color;
      g.fillRect(Math.round(x(this.at)), 0, 2, h);
    }
  }
}
