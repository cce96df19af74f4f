// SPDX-License-Identifier: Zlib
// A dropped file becomes an effect the way it does for a game: a WAV goes
// through zekwav itself (zekwav.js, the converter built with emscripten, run
// on an in-memory file system), then the sound-effect file through
// zek_load_effect, which checks it as the game's loader does.
let wasmBinary = null;

function isEffectFile(bytes) {
  return bytes.length >= 4 && bytes[0] === 0x45 && bytes[1] === 0x46 && bytes[2] === 0x46 && bytes[3] === 0;
}

// Resolves to {status, stdout, stderr, eff, samples, error}: zekwav's exit
// status (0 for a sound-effect file, which needs no converting) and lines
// it printed, the sound-effect file, its samples, and the loader's reason
// when the file cannot be played (samples then null).
export async function convert(name, bytes) {
  wasmBinary ??= new Uint8Array(await (await fetch('zekwav.wasm')).arrayBuffer());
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
