// SPDX-License-Identifier: Zlib
// The score editor: a textarea over its own highlighted copy, beside a
// gutter of line numbers that marks the lines with errors and the line each
// track plays, and the list of errors, each a link to its place.
//
// The gutter, the copy and the textarea sit in one scrolling box and are as
// tall and as wide as the text (the textarea never scrolls by itself), so
// numbers, colours and text stay aligned at every scroll position; the
// editor keeps the caret clear of the gutter, which the browser does not
// know covers the text.
//
// The editor keeps its own history of the text: every change, typed or made
// by the page (a tab, a comment toggled, a whole text replaced), is a step
// of it, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (and the browser's own Undo and
// Redo, which are turned into these) walk it. The browser's history of a
// textarea loses track of text a script put there.
import { TRACKS } from './constants.js';
import { highlight } from './syntax.js';

const LINE = 18;      // px, the line height of studio.css
const STEPS = 1000;   // undo steps kept
const TYPING = 1000;  // ms: keys typed closer together than this are one step
const ROOM = 4;       // characters kept in view beside the caret

// The lines of b that differ from a: [first, end in a, end in b), as indices.
function changed(a, b) {
  let first = 0;
  const n = Math.min(a.length, b.length);
  while (first < n && a[first] === b[first]) ++first;
  let endA = a.length, endB = b.length;
  while (endA > first && endB > first && a[endA - 1] === b[endB - 1]) --endA, --endB;
  return [first, endA, endB];
}

// What kind of step an input event makes: typing and deleting run together.
function kindOf(inputType) {
  if (inputType === 'insertText' || inputType === 'insertCompositionText') return 'type';
  if (inputType === 'deleteContentBackward' || inputType === 'deleteContentForward') return 'delete';
  return 'edit';
}

export class Editor {
  // parts: {box, gutter, shade, text, errors}: the scrolling box, the line
  // numbers, the highlighted copy, the textarea, the list of errors.
  constructor(parts) {
    Object.assign(this, parts);
    this.lines = [];      // the text's lines as shown
    this.rows = [];       // gutter rows, one a line
    this.marked = [];     // per track, the gutter row it marks (0: none)
    this.moved = [];      // line of the followed text (from 1) -> its line now, 0 if gone
    this.escaped = false; // Escape was the last key: Tab leaves the editor
    // The history: steps[i] = {text, before, after, kind, at}: the text after
    // a change, the selection before and after it, its kind and time.
    this.steps = [{ text: '', before: [0, 0], after: [0, 0], kind: 'start', at: 0 }];
    this.now = 0;         // the step the text is at
    this.pending = null;  // the selection before the change the browser is making
    this.keyed = false;   // a key is down in the editor: scrolling follows the caret
    this.text.addEventListener('beforeinput', (e) => this.before(e));
    this.text.addEventListener('input', (e) => this.input(e));
    this.text.addEventListener('keydown', (e) => this.key(e));
    this.text.addEventListener('keyup', () => {
      this.keyed = false;
      this.keepCaret();
    });
    this.text.addEventListener('blur', () => { this.escaped = false; });
    this.text.addEventListener('scroll', () => this.pin());
    this.box.addEventListener('scroll', () => { if (this.keyed) this.keepCaret(); });
    this.errors.addEventListener('click', (e) => {
      const a = e.target.closest('a[data-line]');
      if (!a) return;
      e.preventDefault();
      this.jump(Number(a.dataset.line), Number(a.dataset.col));
    });
  }

  get value() { return this.text.value; }

  // Sets the text as a step of its own, the caret at its start.
  set value(v) { this.replace(v); }

  // The text the page starts with: the history starts from it.
  start(v) {
    this.text.value = v;
    this.text.setSelectionRange(0, 0);
    this.steps = [{ text: v, before: [0, 0], after: [0, 0], kind: 'start', at: 0 }];
    this.now = 0;
    this.changed();
  }

  selection() { return [this.text.selectionStart, this.text.selectionEnd]; }

  // The browser is about to change the text: its own undo and redo become
  // the editor's, anything else is noted to become a step.
  before(e) {
    if (e.inputType === 'historyUndo' || e.inputType === 'historyRedo') {
      e.preventDefault();
      if (e.inputType === 'historyUndo') this.undo();
      else this.redo();
      return;
    }
    this.pending = this.selection();
  }

  input(e) {
    const t = this.text, step = this.steps[this.now];
    if (e.inputType === 'historyUndo' || e.inputType === 'historyRedo') {
      // The browser undid on its own after all: back to the editor's text, then its step.
      t.value = step.text;
      if (e.inputType === 'historyUndo') this.undo();
      else this.redo();
      return;
    }
    if (t.value !== step.text) this.record(kindOf(e.inputType), this.pending ?? this.selection());
    this.pending = null;
    this.refresh();
    this.keepCaret();
  }

  // The text has changed: a new step, or the last one grown when keys of
  // one kind follow each other where the last left off. The steps undone
  // before it are gone (a change after undo starts a new line of steps).
  record(kind, before) {
    const at = performance.now(), last = this.steps[this.now];
    const after = this.selection();
    this.steps.length = this.now + 1;
    const joins = kind !== 'edit' && kind === last.kind && at - last.at < TYPING
      && before[0] === before[1] && before[0] === last.after[1];
    if (joins) {
      Object.assign(last, { text: this.text.value, after, at });
      return;
    }
    this.steps.push({ text: this.text.value, before, after, kind, at });
    if (this.steps.length > STEPS) this.steps.shift();
    this.now = this.steps.length - 1;
  }

  undo() {
    if (this.now === 0) return;
    const undone = this.steps[this.now--];
    this.show(this.steps[this.now].text, undone.before);
  }

  redo() {
    if (this.now + 1 >= this.steps.length) return;
    const redone = this.steps[++this.now];
    this.show(redone.text, redone.after);
  }

  // Puts a text of the history in the editor with the selection [from, to].
  show(text, [from, to]) {
    this.text.value = text;
    this.text.setSelectionRange(from, to);
    this.steps[this.now].kind += ' again';  // a step walked to takes no typing into it
    this.changed();
    this.keepCaret();
  }

  // Replaces [from, to) of the text with insert as a step, then selects [start, end].
  change(from, to, insert, [start, end]) {
    const before = this.selection();
    this.text.setRangeText(insert, from, to);
    this.text.setSelectionRange(start, end);
    this.record('edit', before);
    this.changed();
  }

  // Tells the page's listeners (and the copy, the gutter, the marks) that the text changed.
  changed() { this.text.dispatchEvent(new Event('input')); }

  // Puts the box at [top, left], and again once the browser has revealed
  // the selection a script set (the textarea is as tall as the text, so the
  // browser scrolls the box for it, and not always to the selection).
  stay([top, left]) {
    this.box.scrollTop = top;
    this.box.scrollLeft = left;
    requestAnimationFrame(() => {
      this.box.scrollTop = top;
      this.box.scrollLeft = left;
    });
  }

  // Replaces the whole text as one step that undo takes back.
  replace(v) {
    this.text.focus({ preventScroll: true });
    if (v !== this.text.value) this.change(0, this.text.value.length, v, [0, 0]);
    else this.text.setSelectionRange(0, 0);
    this.stay([0, 0]);
  }

  key(e) {
    if (e.isComposing) return;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    const command = (e.ctrlKey || e.metaKey) && !e.altKey;
    const escaped = this.escaped;
    this.escaped = e.key === 'Escape';
    this.keyed = true;
    const letter = e.key.length === 1 ? e.key.toLowerCase() : '';
    if (e.key === 'Tab' && plain && !e.shiftKey && !escaped) {  // a tab is blank space in a score
      e.preventDefault();
      const [from, to] = this.selection();
      this.change(from, to, '\t', [from + 1, from + 1]);
      this.keepCaret();
    } else if (command && (letter === 'z' || e.code === 'KeyZ')) {
      e.preventDefault();
      if (e.shiftKey) this.redo();
      else this.undo();
    } else if (command && (letter === 'y' || e.code === 'KeyY') && !e.shiftKey) {
      e.preventDefault();
      this.redo();
    } else if ((e.key === '/' || e.code === 'Slash') && (e.ctrlKey || e.metaKey) && !e.altKey) {
      e.preventDefault();
      this.toggleComment();
    }
  }

  // Comments out the lines of the selection (each starts with "; "), or
  // takes the comment back if every line that is not blank has one.
  toggleComment() {
    const t = this.text, v = t.value;
    const from = v.lastIndexOf('\n', t.selectionStart - 1) + 1;
    let to = v.indexOf('\n', Math.max(t.selectionEnd - (t.selectionEnd > t.selectionStart ? 1 : 0), from));
    if (to < 0) to = v.length;
    const lines = v.slice(from, to).split('\n');
    const used = lines.filter((l) => l.trim() !== '');
    const off = used.length > 0 && used.every((l) => /^\s*;/.test(l));
    const out = lines.map((l) => {
      if (l.trim() === '') return l;
      return off ? l.replace(/^(\s*);\s?/, '$1') : `; ${l}`;
    }).join('\n');
    const seen = [this.box.scrollTop, this.box.scrollLeft];
    if (out !== v.slice(from, to)) this.change(from, to, out, [from, from + out.length]);
    this.stay(seen);
  }

  // After every change: the copy and the gutter follow the text, and the
  // playing marks follow their lines.
  refresh() {
    const lines = this.text.value.split('\n');
    const [first, endOld, endNew] = changed(this.lines, lines);
    const shade = this.shade.children;
    for (let i = first; i < endOld; ++i) shade[first].remove();
    const at = shade[first] || this.shade.lastElementChild;  // the last row is the spare one
    for (let i = first; i < endNew; ++i) {
      const row = document.createElement('div');
      row.innerHTML = highlight(lines[i]);
      this.shade.insertBefore(row, at);
    }
    if (!this.shade.lastElementChild || this.shade.lastElementChild.dataset.spare === undefined) {
      const spare = document.createElement('div');  // room for the line the caret may open
      spare.dataset.spare = '';
      this.shade.appendChild(spare);
    }
    this.moved = this.moved.map((line) => {
      const i = line - 1;
      if (line === 0 || i < first) return line;
      if (i >= endOld) return line + endNew - endOld;
      return endNew > first ? first + 1 + Math.min(i - first, endNew - first - 1) : 0;
    });
    this.lines = lines;
    this.number();
    this.pin();
    this.mark(this.playing || []);
  }

  // One gutter row per line, the gutter as wide as the numbers.
  number() {
    this.gutter.style.setProperty('--digits', String(Math.max(2, String(this.lines.length).length)));
    while (this.rows.length < this.lines.length) {
      const row = document.createElement('div');
      row.textContent = String(this.rows.length + 1);
      this.gutter.appendChild(row);
      this.rows.push(row);
    }
    while (this.rows.length > this.lines.length) this.rows.pop().remove();
  }

  // The textarea is as large as its text; should it have scrolled anyway
  // (a paste outgrew it before the copy did), the box scrolls instead.
  pin() {
    const t = this.text;
    if (t.scrollTop === 0 && t.scrollLeft === 0) return;
    t.scrollTop = t.scrollLeft = 0;
    this.reveal(t.selectionEnd);
  }

  // Keeps the caret in view, clear of the gutter, while the editor has the focus.
  keepCaret() {
    if (document.activeElement === this.text) this.reveal(this.text.selectionDirection === 'backward'
      ? this.text.selectionStart : this.text.selectionEnd);
  }

  // Scrolls the box so that the character at offset shows beside the gutter.
  reveal(offset) {
    const v = this.text.value;
    const start = v.lastIndexOf('\n', offset - 1) + 1;
    let line = 1;
    for (let i = v.indexOf('\n'); i >= 0 && i < offset; i = v.indexOf('\n', i + 1)) ++line;
    let col = 0;
    for (const c of v.slice(start, offset)) col = c === '\t' ? col + 8 - (col % 8) : col + 1;
    const style = getComputedStyle(this.text), w = this.charWidth();
    const x = parseFloat(style.paddingLeft) + col * w;  // from the left of the text, behind the gutter
    const y = parseFloat(style.paddingTop) + (line - 1) * LINE;
    const b = this.box, gutter = this.gutter.offsetWidth;
    if (y < b.scrollTop) b.scrollTop = y;
    else if (y + LINE > b.scrollTop + b.clientHeight) b.scrollTop = y + LINE - b.clientHeight;
    const room = Math.min(ROOM * w, (b.clientWidth - gutter) / 3);
    if (x - room < b.scrollLeft) b.scrollLeft = Math.max(0, x - room);
    else if (gutter + x + w + room > b.scrollLeft + b.clientWidth) b.scrollLeft = gutter + x + w + room - b.clientWidth;
  }

  charWidth() {
    const g = (this.measure ??= document.createElement('canvas').getContext('2d'));
    g.font = getComputedStyle(this.text).font;
    return g.measureText('0').width;
  }

  // errors: [{line, col, message}] as the compiler gives them.
  showErrors(errors) {
    for (const row of this.rows) {
      row.classList.remove('error');
      row.removeAttribute('title');
    }
    this.errors.replaceChildren();
    for (const e of errors) {
      const row = this.rows[e.line - 1];
      if (row) {
        row.classList.add('error');
        row.title = row.title ? `${row.title}\n${e.message}` : e.message;
      }
      const item = document.createElement('li');
      const a = document.createElement('a');
      a.href = '#';
      a.dataset.line = e.line;
      a.dataset.col = e.col;
      a.textContent = `${e.line}:${e.col}`;
      item.append(a, ' ', e.message);
      this.errors.appendChild(item);
    }
  }

  // From now on the lines that showPlaying gets are lines of the text as it
  // is now; edits move them.
  follow() { this.moved = this.lines.map((_, i) => i + 1); }

  // The followed text is gone (another song replaces it): no line plays.
  forget() {
    this.moved = this.moved.map(() => 0);
    this.mark(this.playing || []);
  }

  // Where a line of the followed text is now (0: gone, or none).
  where(line) { return line > 0 ? this.moved[line - 1] || 0 : 0; }

  // lines: per track, the line of the followed text it plays (0: none).
  showPlaying(lines) {
    this.playing = lines;
    this.mark(lines);
  }

  mark(lines) {
    const now = lines.map((l) => this.where(l));
    if (now.length === this.marked.length && now.every((l, t) => l === this.marked[t])) return;
    const marks = new Map();
    now.forEach((line, t) => {
      if (line > 0) marks.set(line, (marks.get(line) || '') + TRACKS[t]);
    });
    this.marked.forEach((line) => { if (line > 0 && this.rows[line - 1]) delete this.rows[line - 1].dataset.tracks; });
    for (const [line, tracks] of marks) if (this.rows[line - 1]) this.rows[line - 1].dataset.tracks = tracks;
    this.marked = now;
  }

  // Puts the cursor at line and column; columns count bytes, as the compiler's do.
  jump(line, col) {
    const lines = this.text.value.split('\n');
    let at = 0;
    for (let i = 0; i < line - 1 && i < lines.length; ++i) at += lines[i].length + 1;
    const here = lines[line - 1] || '';
    const bytes = new TextEncoder().encode(here).slice(0, col - 1);
    at += new TextDecoder().decode(bytes).length;
    this.text.focus({ preventScroll: true });
    this.text.setSelectionRange(at, Math.min(at + 1, at + here.length));
    this.box.scrollTop = Math.max(0, (line - 4) * LINE);
    this.reveal(at);
    this.stay([this.box.scrollTop, this.box.scrollLeft]);
  }
}
