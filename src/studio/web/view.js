// SPDX-License-Identifier: Zlib
// Seeing the sound: the oscilloscope of the mix and the six channels'
// envelope levels (the engine's _psg.wav, 0 to 100), drawn on canvases.
import { CHANNELS, TRACKS } from './constants.js';

// The canvas filled with its background: its context, size and colours.
function clear(canvas) {
  const g = canvas.getContext('2d');
  const { width: w, height: h } = canvas;
  const style = getComputedStyle(canvas);
  const c = { back: style.backgroundColor, fore: style.color, dim: style.borderTopColor };
  g.fillStyle = c.back;
  g.fillRect(0, 0, w, h);
  return { g, w, h, c };
}

// The last samples (Int16Array) across the whole width, centred.
export function drawScope(canvas, samples) {
  const { g, w, h, c } = clear(canvas);
  g.fillStyle = c.dim;
  g.fillRect(0, h / 2, w, 1);
  if (!samples || samples.length === 0) return;
  g.strokeStyle = c.fore;
  g.lineWidth = 2;
  g.beginPath();
  for (let x = 0; x < w; ++x) {
    const v = samples[Math.floor((x * samples.length) / w)];
    const y = h / 2 - (v / 32768) * (h / 2 - 2);
    if (x === 0) g.moveTo(x, y);
    else g.lineTo(x, y);
  }
  g.stroke();
}

// levels: per channel, 0 to 100; lines: the line each track plays.
export function drawMeters(canvas, levels, lines) {
  const { g, w, h, c } = clear(canvas);
  const slot = w / CHANNELS, bar = slot * 0.5, top = 6, room = h - top - 22;
  g.font = '12px monospace';
  g.textAlign = 'center';
  for (let t = 0; t < CHANNELS; ++t) {
    const x = t * slot + (slot - bar) / 2;
    g.fillStyle = c.dim;
    g.fillRect(x, top, bar, room);
    const filled = (room * Math.min(100, levels[t] || 0)) / 100;
    g.fillStyle = c.fore;
    g.fillRect(x, top + room - filled, bar, filled);
    g.fillText(lines[t] ? `${TRACKS[t]} ${lines[t]}` : TRACKS[t], t * slot + slot / 2, h - 6);
  }
}
