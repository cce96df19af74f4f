// SPDX-License-Identifier: Zlib
// MIDI files through the tools themselves (zekmusic: zekmidi and zekmml built
// for the browser, programs.js): a MIDI file becomes MML text as zekmidi
// makes it, with its defaults, and a score becomes the MIDI file zekmml
// --midi writes.
import { run } from './programs.js';
import { quote, withExtension } from './shell.js';

// Whether a file is a Standard MIDI File, by its first bytes or else its name.
export function isMidi(name, bytes) {
  const head = String.fromCharCode(...bytes.subarray(0, 4));
  return head === 'MThd' || /\.midi?$/i.test(name);
}

// zekmidi NAME NAME.mml: resolves to {status, messages (standard error, a
// line each: the warnings, or the error), text (null on a failure), command}.
export async function fromMidi(bytes, name) {
  const mml = withExtension(name, 'mml');
  const args = ['zekmidi', name, mml];
  const r = await run('zekmusic', args, { [name]: bytes });
  const out = r.status === 0 ? r.read(mml) : null;
  return { status: r.status, messages: r.stderr, text: out && new TextDecoder().decode(out),
           command: args.map(quote).join(' ') };
}

// zekmml --midi BASE.mml BASE.mid on the text: resolves to {status,
// messages, mid (null on a failure)}.
export async function toMidi(text, base) {
  const [mml, mid] = [`${base}.mml`, `${base}.mid`];
  const r = await run('zekmusic', ['zekmml', '--midi', mml, mid], { [mml]: new TextEncoder().encode(text) });
  return { status: r.status, messages: r.stderr, mid: r.status === 0 ? r.read(mid) : null };
}
