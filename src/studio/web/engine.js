// SPDX-License-Identifier: Zlib
// The engine module on the page: the score compiler behind the editor, the
// lines of the score that plays, the C source and the WAV header. The same
// bytes go to the audio worklet, which plays (worklet.js).
import { imports, engine } from './wasm.js';
import { WAV_HEADER } from './constants.js';

// The engine's mixing path: sse2 (SSE2 code on WebAssembly SIMD), or plain.
export function variant() {
  const asked = new URLSearchParams(location.search).get('engine');
  return asked === 'plain' ? 'plain' : 'sse2';
}

export async function load(name) {
  const response = await fetch(`zekstudio-${name}.wasm`);
  if (!response.ok) throw new Error(`zekstudio-${name}.wasm: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  const module = await WebAssembly.compile(bytes);
  const z = engine(await WebAssembly.instantiate(module, imports(module)));
  const { x } = z;
  return {
    name,
    bytes,  // for the worklet

    // {errors: [{line, col, message}], score: Uint8Array (empty on errors),
    //  length: samples to the end or to the loop's end, loop: its sample or -1}
    compile(text) {
      const count = z.with(text, (at, n) => x.zek_studio_compile(at, n - 1));
      const errors = [];
      for (let i = 0; i < count; ++i) {
        errors.push({ line: x.zek_studio_error_line(i), col: x.zek_studio_error_col(i),
                      message: z.string(x.zek_studio_error_message(i)) });
      }
      const score = z.u8(x.zek_studio_records(), x.zek_studio_records_size()).slice();
      return { errors, score, length: x.zek_studio_length() >>> 0, loop: x.zek_studio_loop() };
    },

    // Of the last compile: the line and column (bytes, from 1) of the text
    // that made record i; line 0 if the compiler made it or an included file.
    origin(i) { return { line: x.zek_studio_origin_line(i), col: x.zek_studio_origin_col(i) }; },

    // The samples of text's bar lines (by its #meter and tempos), in order.
    bars(text) {
      const n = z.with(text, (at, size) => x.zek_studio_bars(at, size - 1));
      return Array.from({ length: n }, (_, i) => x.zek_studio_bar(i));
    },

    // Of the last compile: what zekmml --c NAME INPUT writes.
    cSource(name, input) {
      return z.with(name, (n) => z.with(input, (i) => z.string(x.zek_studio_c_source(n, i))));
    },

    // Why zekmml --c would refuse name as a C name; '' if it takes it.
    cNameProblem(name) {
      return z.with(name, (n) => z.string(x.zek_studio_c_name_problem(n)));
    },

    // Lines follow the last compile from now on; the line of track 0..5 that
    // the score plays when its next record is nidx (0: none yet).
    follow() { x.zek_studio_follow(); },

    // Of the last compile: the sample at which the text at line and col
    // (from 1, col in bytes) begins to sound; -1 if nothing sounds after it.
    timeAt(line, col) { return x.zek_studio_time_at(line, col); },
    line(nidx, track) { return x.zek_studio_playing_line(nidx, track); },

    // A WAV file of the samples (Int16Array), as zekplay writes it.
    wav(samples) {
      const data = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
      const file = new Uint8Array(WAV_HEADER + data.length);
      file.set(z.u8(x.zek_studio_wav_header(data.length), WAV_HEADER));
      file.set(data, WAV_HEADER);
      return file;
    },
  };
}
