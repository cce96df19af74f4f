// SPDX-License-Identifier: Zlib
// A dropped file becomes an effect the way it does for a game: a WAV goes
// through zekwav itself (zekwav.js, the converter built with emscripten, run
// on an in-memory file system, fetched when a file first comes), then the sound-effect file through
// zek_load_effect, which checks it as the game's loader does.
import { RATE } from './constants.js';

let wasmBinary = null;
let glue = null;  // the promise of zekwav.js, once a file first comes

export function isEffectFile(bytes) {
  return bytes.length >= 4 && bytes[0] === 0x45 && bytes[1] === 0x46 && bytes[2] === 0x46 && bytes[3] === 0;
}

// Resolves to {status, stdout, stderr, eff, samples, error}: zekwav's exit
// status (0 for a sound-effect file, which needs no converting) and lines
// it printed, the sound-effect file, its samples, and the loader's reason
// when the file cannot be played (samples then null).
export async function convert(name, bytes) {
  glue ??= import('./zekwav.js');
  wasmBinary ??= new Uint8Array(await (await fetch('zekwav.wasm')).arrayBuffer());
  const zekwavModule = (await glue).default;
  const stdout = [], stderr = [];
  const m = await zekwavModule({ wasmBinary, print: (l) => stdout.push(l), printErr: (l) => stderr.push(l) });
  m.FS.chdir('/tmp');  // so the messages name the file as on a desktop: zekwav coin.wav coin.eff
  m.FS.writeFile(name, bytes);
  const result = { status: 0, stdout, stderr, eff: null, samples: null, error: null };
  let eff = name;
  if (!isEffectFile(bytes)) {
    eff = name.replace(/\.[^.]*$/, '') + '.eff';
    if (eff === name) eff = name + '.eff';
    result.status = m.callMain([name, eff]);
    if (result.status !== 0) {
      result.error = stderr.join('\n');
      return result;
    }
  }
  result.eff = m.FS.readFile(eff);
  const size = m._malloc(4), err = m._malloc(512);
  const at = m.ccall('zek_load_effect', 'number', ['string', 'number', 'number', 'number'], [eff, size, err, 512]);
  if (at) {
    result.samples = m.HEAPU8.slice(at, at + m.HEAPU32[size >> 2]);
    m._free(at);
  } else {
    result.error = m.UTF8ToString(err);
  }
  m._free(size);
  m._free(err);
  return result;
}

// What a WAV file holds, from its format chunk: {rate, channels, bits, float,
// text: "44100 Hz stereo 16-bit"}; null if bytes are not a WAV with one.
export function describe(bytes) {
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 12, size = 0; at + 8 <= bytes.length; at += 8 + size + (size & 1)) {  // chunks, each padded to even
    size = view.getUint32(at + 4, true);
    if (tag(at) !== 'fmt ' || at + 24 > bytes.length) continue;
    let format = view.getUint16(at + 8, true);
    if (format === 0xfffe && at + 34 <= bytes.length) format = view.getUint16(at + 32, true);  // extensible
    const channels = view.getUint16(at + 10, true), rate = view.getUint32(at + 12, true);
    const bits = view.getUint16(at + 22, true), float = format === 3;
    const layout = channels === 1 ? 'mono' : channels === 2 ? 'stereo' : `${channels} channels`;
    return { rate, channels, bits, float, text: `${rate} Hz ${layout} ${bits}-bit${float ? ' float' : ''}` };
  }
  return null;
}

// What zekwav takes: the words of its message for a WAV that differs.
export const TAKES = `${RATE} Hz mono 16-bit`;

// The recording at the engine's rate, its channels mixed into one, as 16-bit
// samples (Int16Array): what `sox IN -r 22050 -c 1 -b 16 -e signed-integer
// OUT` makes of it. The browser's decoder reads the file and resamples it.
export async function resample(bytes) {
  const ctx = new OfflineAudioContext(1, 1, RATE);
  const audio = await ctx.decodeAudioData(bytes.slice().buffer);
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c));
  const samples = new Int16Array(audio.length);
  for (let i = 0; i < audio.length; ++i) {
    let sum = 0;
    for (const c of channels) sum += c[i];
    samples[i] = Math.max(-32768, Math.min(32767, Math.round((sum / channels.length) * 32768)));
  }
  return samples;
}
