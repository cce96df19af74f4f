// SPDX-License-Identifier: Zlib
// The score editor: a textarea over its own highlighted copy, beside a
// gutter of line numbers that marks the lines with errors and the line each
// track plays, and the list of errors, each a link to its place.
//
// The gutter, the copy and the textarea sit in one scrolling box and are as
// tall and as wide as the text (the textarea never scrolls by itself), so
// numbers, colours and text stay aligned at every scroll position. Every
// change goes through the browser's editing commands, so undo keeps all of
// it: typing, a tab, a comment toggled, a whole text replaced.
import { TRACKS } from './constants.js';
import { highlight } from './syntax.js';

const LINE = 18;  // px, the line height of studio.css

// The lines of b that differ from a: [first, end in a, end in b), as indices.
function changed(a, b) {
  let first = 0;
  const n = Math.min(a.length, b.length);
  while (first < n && a[first] === b[first]) ++first;
  let endA = a.length, endB = b.length;
  while (endA > first && endB > first && a[endA - 1] === b[endB - 1]) --endA, --endB;
  return [first, endA, endB];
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
    this.text.addEventListener('input', () => this.refresh());
    this.text.addEventListener('keydown', (e) => this.key(e));
    this.text.addEventListener('blur', () => { this.escaped = false; });
    this.text.addEventListener('scroll', () => this.pin());
    this.errors.addEventListener('click', (e) => {
      const a = e.target.closest('a[data-line]');
      if (!a) return;
      e.preventDefault();
      this.jump(Number(a.dataset.line), Number(a.dataset.col));
    });
  }

  get value() { return this.text.value; }

  // Sets the text without an undo step (the text the page starts with),
  // the caret at its start.
  set value(v) {
    this.text.value = v;
    this.text.setSelectionRange(0, 0);
    this.text.dispatchEvent(new Event('input'));
  }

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
    this.text.select();
    const done = v === '' ? document.execCommand('delete') : document.execCommand('insertText', false, v);
    if (!done || this.text.value !== v) this.value = v;  // no editing commands: no undo either
    this.text.setSelectionRange(0, 0);
    this.stay([0, 0]);
  }

  key(e) {
    if (e.isComposing) return;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    const escaped = this.escaped;
    this.escaped = e.key === 'Escape';
    if (e.key === 'Tab' && plain && !e.shiftKey && !escaped) {  // a tab is blank space in a score
      e.preventDefault();
      document.execCommand('insertText', false, '\t');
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
    t.setSelectionRange(from, to);
    if (!document.execCommand('insertText', false, out)) t.setRangeText(out, from, to, 'end');
    t.setSelectionRange(from, from + out.length);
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

  // One gutter row per line.
  number() {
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

  // Scrolls the box so that the character at offset shows.
  reveal(offset) {
    const v = this.text.value;
    const start = v.lastIndexOf('\n', offset - 1) + 1;
    const line = v.slice(0, offset).split('\n').length;
    let col = 0;
    for (const c of v.slice(start, offset)) col = c === '\t' ? col + 8 - (col % 8) : col + 1;
    const style = getComputedStyle(this.text);
    const x = this.gutter.offsetWidth + parseFloat(style.paddingLeft) + col * this.charWidth();
    const y = parseFloat(style.paddingTop) + (line - 1) * LINE;
    const b = this.box;
    if (y < b.scrollTop) b.scrollTop = y;
    else if (y + LINE > b.scrollTop + b.clientHeight) b.scrollTop = y + LINE - b.clientHeight;
    const left = b.scrollLeft + this.gutter.offsetWidth;
    if (x < left) b.scrollLeft = Math.max(0, x - this.gutter.offsetWidth - 40);
    else if (x > b.scrollLeft + b.clientWidth - 20) b.scrollLeft = x - b.clientWidth + 40;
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
