// SPDX-License-Identifier: Zlib
// The Pictures panel: a dropped picture converted as a build converts it
// (picture.js), shown as the game gets it: its character-graphics file drawn
// by whole pixels, the palette beside it with the entries the pixels use
// marked, the transparent entry zekchr names, the frame grid of a sheet, and
// the index and colour under the pointer; downloads of the .chr and of the
// PNG zekchr makes of it.
import { picture, toPng, pngCommand, parse } from './picture.js';

const ZOOMS = [1, 2, 3, 4, 6, 8, 12, 16];  // the largest is zekchr's largest --scale
const CELL = 12;                           // px of a palette cell, a 16 x 16 grid

// Brightness as the eye weighs red, green and blue (ITU-R BT.601), as zekchr's sheet does.
const luma = (p, e) => 299 * p[4 * e + 2] + 587 * p[4 * e + 1] + 114 * p[4 * e];
const hex = (p, e) => `#${[2, 1, 0].map((c) => p[4 * e + c].toString(16).padStart(2, '0')).join('')}`;

export class Pictures {
  // parts: {panel, message, picture, palette, pointed, zoom, frame, frames, report, chr, png, sheet, command};
  // download(name, bytes, type) saves a file.
  constructor(parts, download) {
    Object.assign(this, parts);
    this.download = download;
    this.shown = null;  // {result, pic, used (counts per entry), scale, frame: {w, h} or null}
    this.zoom.replaceChildren(new Option('fit', 'fit'), ...ZOOMS.map((z) => new Option(`${z}\u00d7`, String(z))));
    this.zoom.onchange = () => this.draw();
    this.sheet.onchange = () => this.showCommand();
    this.frame.oninput = () => this.draw();
    this.chr.onclick = () => this.shown && this.download(this.shown.result.name, this.shown.result.chr,
      'application/octet-stream');
    this.png.onclick = () => this.savePng();
    this.picture.addEventListener('pointermove', (e) => this.point(e, 'picture'));
    this.palette.addEventListener('pointermove', (e) => this.point(e, 'palette'));
    for (const c of [this.picture, this.palette]) c.addEventListener('pointerleave', () => this.point(null));
    new ResizeObserver(() => { if (this.zoom.value === 'fit') this.draw(); }).observe(this.panel);
    this.show(null);
  }

  // Converts a dropped file and shows the outcome; resolves to picture()'s result.
  async open(name, bytes) {
    this.say([`${name}: converting ...`]);
    const r = await picture(bytes, name);
    const lines = [`$ ${r.command}`, ...r.message.split('\n').filter((l) => l !== '')];
    if (r.status !== 0) lines.push(`exit status ${r.status}: nothing to show`);
    if (r.hint) lines.push(r.hint);
    this.say(lines, r.status !== 0);
    this.report.textContent = r.report.join('\n');
    this.show(r.chr ? r : null);  // a failure leaves no picture of the file before it
    if (r.chr) this.picture.scrollIntoView({ block: 'nearest' });
    return r;
  }

  say(lines, error = false) {
    this.message.replaceChildren(...lines.map((l, i) => {
      const p = document.createElement(i === 0 && l.startsWith('$ ') ? 'code' : 'p');
      p.textContent = l;
      return p;
    }));
    this.message.classList.toggle('error', error);
  }

  show(result) {
    const pic = result && parse(result.chr);
    this.shown = pic ? { result, pic, used: new Array(256).fill(0), scale: 1 } : null;
    if (pic) for (const i of pic.pixels) this.shown.used[i] += 1;
    for (const b of [this.chr, this.png, this.sheet, this.zoom, this.frame]) b.disabled = !pic;
    this.pointed.textContent = pic ? 'Point at the picture or the palette.' : '';
    this.picture.hidden = this.palette.hidden = !pic;
    this.draw();
    this.showCommand();
  }

  // The frames the WxH box asks for: {w, h}, or null with why not (an empty
  // box: no grid).
  frameOf() {
    const m = /^\s*(\d{1,3})\s*[x\u00d7]\s*(\d{1,3})\s*$/i.exec(this.frame.value);
    const { width, height } = this.shown.pic;
    if (!m) return { frame: null, why: this.frame.value.trim() ? 'a frame is W x H pixels, as 16x16' : '' };
    const w = Number(m[1]), h = Number(m[2]);
    if (w < 1 || h < 1 || width % w || height % h) {
      return { frame: null, why: `${w} x ${h} frames do not tile ${width} x ${height}` };
    }
    const n = (width / w) * (height / h);
    return { frame: { w, h }, why: `${n} frame${n > 1 ? 's' : ''}, numbered along the rows from 0` };
  }

  // The picture by whole device pixels: the zoom chosen, or the largest that
  // fits the pane's width and most of the window's height.
  draw() {
    const s = this.shown;
    if (!s) {
      this.frames.textContent = '';
      return;
    }
    const { frame, why } = this.frameOf();
    s.frame = frame;
    this.frames.textContent = why;
    const ratio = window.devicePixelRatio || 1;
    const style = getComputedStyle(this.panel);
    const inside = this.panel.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const room = Math.max(1, inside - 2) * ratio;
    const tall = Math.max(120, Math.round(window.innerHeight * 0.6)) * ratio;
    const fit = Math.max(1, Math.min(ZOOMS[ZOOMS.length - 1] * Math.round(ratio), Math.floor(room / s.pic.width),
      Math.floor(tall / s.pic.height)));
    s.scale = this.zoom.value === 'fit' ? fit : Math.max(1, Math.round(Number(this.zoom.value) * ratio));
    const { width: w, height: h, palette: p, pixels } = s.pic;
    const c = this.picture;
    c.width = w * s.scale;
    c.height = h * s.scale;
    c.style.width = `${c.width / ratio}px`;
    c.style.height = `${c.height / ratio}px`;
    const image = new ImageData(c.width, c.height);
    const rgba = new Uint32Array(image.data.buffer);
    const colour = Array.from({ length: 256 }, (_, e) =>  // little-endian RGBA as one word
      (255 << 24 | p[4 * e] << 16 | p[4 * e + 1] << 8 | p[4 * e + 2]) >>> 0);
    for (let y = 0; y < c.height; ++y) {
      const row = Math.floor(y / s.scale) * w;
      for (let x = 0; x < c.width; ++x) rgba[y * c.width + x] = colour[pixels[row + Math.floor(x / s.scale)]];
    }
    const g = c.getContext('2d');
    g.putImageData(image, 0, 0);
    if (s.frame) this.drawFrames(g, s);
    this.drawPalette(-1);
    this.showCommand();
  }

  // The frame grid over the picture, on the frames' edges inside it, and each
  // frame's number at its top left, where a frame is large enough on screen.
  drawFrames(g, s) {
    const { w, h } = s.frame, across = s.pic.width / w, down = s.pic.height / h;
    const line = Math.max(1, Math.round(window.devicePixelRatio || 1));
    g.fillStyle = getComputedStyle(this.picture).color;
    for (let i = 1; i < across; ++i) g.fillRect(i * w * s.scale - (line >> 1), 0, line, g.canvas.height);
    for (let j = 1; j < down; ++j) g.fillRect(0, j * h * s.scale - (line >> 1), g.canvas.width, line);
    const size = Math.round(10 * (window.devicePixelRatio || 1));
    if (w * s.scale < 2 * size || h * s.scale < size + 4) return;
    g.font = `${size}px monospace`;
    g.textBaseline = 'top';
    for (let j = 0; j < down; ++j) {
      for (let i = 0; i < across; ++i) g.fillText(String(j * across + i), i * w * s.scale + 2, j * h * s.scale + 2);
    }
  }

  // 16 x 16 cells, entry k at column k % 16, row k / 16; a used entry carries
  // a mark in the entry that differs most from it in brightness; the entry
  // pointed at is outlined.
  drawPalette(pointed) {
    const s = this.shown;
    const ratio = window.devicePixelRatio || 1;
    const c = this.palette, cell = Math.round(CELL * ratio);
    c.width = c.height = 16 * cell;
    c.style.width = c.style.height = `${c.width / ratio}px`;
    const g = c.getContext('2d');
    const p = s.pic.palette;
    const lumas = Array.from({ length: 256 }, (_, e) => luma(p, e));
    for (let e = 0; e < 256; ++e) {
      const x = (e % 16) * cell, y = Math.floor(e / 16) * cell;
      g.fillStyle = hex(p, e);
      g.fillRect(x + 1, y + 1, cell - 2, cell - 2);
      if (s.used[e]) {
        let far = 0;
        for (let k = 1; k < 256; ++k) if (Math.abs(lumas[k] - lumas[e]) > Math.abs(lumas[far] - lumas[e])) far = k;
        g.fillStyle = hex(p, far);
        g.fillRect(x + cell / 2 - cell / 6, y + cell / 2 - cell / 6, cell / 3, cell / 3);
      }
    }
    const clear = s.result.transparent;
    if (clear >= 0) {  // the transparent entry: a chequer in the cell's top left quarter
      const x = (clear % 16) * cell, y = Math.floor(clear / 16) * cell, q = Math.max(1, Math.floor(cell / 4));
      for (let k = 0; k < 4; ++k) {
        g.fillStyle = k === 0 || k === 3 ? '#ffffff' : '#7f7f7f';
        g.fillRect(x + 1 + (k % 2) * q, y + 1 + Math.floor(k / 2) * q, q, q);
      }
    }
    if (pointed >= 0) {
      g.strokeStyle = getComputedStyle(c).color;
      g.lineWidth = Math.max(1, Math.round(ratio));
      g.strokeRect((pointed % 16) * cell + 0.5, Math.floor(pointed / 16) * cell + 0.5, cell - 1, cell - 1);
    }
  }

  // What is under the pointer: a pixel's place, index and colour, or a palette entry.
  point(e, over) {
    const s = this.shown;
    if (!s || !e) {
      this.pointed.textContent = s ? 'Point at the picture or the palette.' : '';
      if (s) this.drawPalette(-1);
      return;
    }
    const c = e.currentTarget, r = c.getBoundingClientRect();
    const cx = ((e.clientX - r.left) * c.width) / r.width, cy = ((e.clientY - r.top) * c.height) / r.height;
    const p = s.pic.palette;
    let entry;
    if (over === 'picture') {
      const x = Math.min(s.pic.width - 1, Math.floor(cx / s.scale));
      const y = Math.min(s.pic.height - 1, Math.floor(cy / s.scale));
      entry = s.pic.pixels[y * s.pic.width + x];
      const f = s.frame && Math.floor(y / s.frame.h) * (s.pic.width / s.frame.w) + Math.floor(x / s.frame.w);
      this.pointed.textContent = `x ${x}, y ${y}: index ${entry}, ${hex(p, entry)}${this.clear(entry)}`
        + (s.frame ? `, frame ${f}` : '');
    } else {
      const cell = c.width / 16;
      entry = Math.min(15, Math.floor(cy / cell)) * 16 + Math.min(15, Math.floor(cx / cell));
      const n = s.used[entry];
      const used = n ? `${n} pixel${n > 1 ? 's' : ''}` : 'not used';
      this.pointed.textContent = `index ${entry}, ${hex(p, entry)}${this.clear(entry)}: ${used}`;
    }
    this.pointed.dataset.entry = entry;
    this.drawPalette(entry);
  }

  // ' (transparent)' for the entry zekchr named transparent.
  clear(entry) {
    return this.shown.result.transparent === entry ? ' (transparent)' : '';
  }

  // The PNG's zekchr options: the transparent entry; with the sheet, the
  // zoom on screen (in CSS pixels) and the frames.
  pngOptions() {
    const s = this.shown;
    const onScreen = s ? Math.round(s.scale / (window.devicePixelRatio || 1)) : 1;
    const scale = Math.max(1, Math.min(ZOOMS[ZOOMS.length - 1], onScreen));
    const transparent = s ? s.result.transparent ?? -1 : -1;
    const frame = s && s.frame ? `${s.frame.w}x${s.frame.h}` : '';
    return this.sheet.checked ? { scale, sheet: true, frame, transparent } : { transparent };
  }

  showCommand() {
    this.command.textContent = this.shown ? pngCommand(this.shown.result.name, this.pngOptions()) : '';
    this.command.parentElement.hidden = !this.shown;
  }

  async savePng() {
    const s = this.shown;
    if (!s) return null;
    const r = await toPng(s.result.chr, s.result.name, this.pngOptions());
    if (r.png) this.download(r.name, r.png, 'image/png');
    else this.say([`$ ${pngCommand(s.result.name, this.pngOptions())}`, r.message, `exit status ${r.status}`], true);
    return r;
  }
}
