// SPDX-License-Identifier: Zlib
// The MML editor: a textarea with a gutter of line numbers that marks the
// lines with errors and the line each track plays, and the list of errors,
// each a link to its place.
const TRACKS = 'ABCDEF';

export class Editor {
  constructor(text, gutter, list) {
    this.text = text;
    this.gutter = gutter;
    this.list = list;
    this.rows = [];
    this.playing = [];  // per track, the line it plays (0: none)
    text.addEventListener('scroll', () => { gutter.scrollTop = text.scrollTop; });
    text.addEventListener('keydown', (e) => {  // a tab is blank space in a score, not a way out
      if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
      e.preventDefault();
      text.setRangeText('\t', text.selectionStart, text.selectionEnd, 'end');
      text.dispatchEvent(new Event('input'));
    });
    list.addEventListener('click', (e) => {
      const a = e.target.closest('a[data-line]');
      if (!a) return;
      e.preventDefault();
      this.jump(Number(a.dataset.line), Number(a.dataset.col));
    });
  }

  get value() { return this.text.value; }
  set value(v) {
    this.text.value = v;
    this.text.dispatchEvent(new Event('input'));
  }

  // One gutter row per line of the text.
  layout() {
    const lines = this.text.value.split('\n').length;
    while (this.rows.length < lines) {
      const row = document.createElement('div');
      row.textContent = String(this.rows.length + 1);
      this.gutter.appendChild(row);
      this.rows.push(row);
    }
    while (this.rows.length > lines) this.rows.pop().remove();
  }

  // errors: [{line, col, message}] as the compiler gives them.
  showErrors(errors) {
    this.layout();
    for (const row of this.rows) {
      row.classList.remove('error');
      row.removeAttribute('title');
    }
    this.list.replaceChildren();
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
      this.list.appendChild(item);
    }
  }

  // lines: per track, the line it plays (0: none); the gutter marks them.
  showPlaying(lines) {
    if (lines.every((l, t) => l === this.playing[t])) return;
    this.playing = lines;
    const marks = new Map();
    lines.forEach((line, t) => {
      if (line > 0) marks.set(line, (marks.get(line) || '') + TRACKS[t]);
    });
    this.rows.forEach((row, i) => {
      const m = marks.get(i + 1);
      if (m) row.dataset.tracks = m;
      else delete row.dataset.tracks;
    });
  }

  // Puts the cursor at line and column; columns count bytes, as the compiler's do.
  jump(line, col) {
    const lines = this.text.value.split('\n');
    let at = 0;
    for (let i = 0; i < line - 1 && i < lines.length; ++i) at += lines[i].length + 1;
    const here = lines[line - 1] || '';
    const bytes = new TextEncoder().encode(here).slice(0, col - 1);
    at += new TextDecoder().decode(bytes).length;
    this.text.focus();
    this.text.setSelectionRange(at, Math.min(at + 1, at + here.length));
    const lineHeight = this.text.scrollHeight / Math.max(lines.length, 1);
    this.text.scrollTop = Math.max(0, (line - 4) * lineHeight);
  }
}
