// SPDX-License-Identifier: Zlib
// Pictures through the converters themselves: zekbmp and zekchr built for the
// browser in one program (zekpictures: zekpictures zekbmp|zekchr ARGS), run
// as on a desktop (programs.js).
import { run } from './programs.js';
import { quote, withExtension } from './shell.js';

const starts = (bytes, ...values) => values.every((v, i) => bytes[i] === v);
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// 'bmp', 'png' or 'chr' by the file's first bytes, else by its name; null
// for neither.
export function pictureKind(name, bytes) {
  if (starts(bytes, 0x42, 0x4d)) return 'bmp';
  if (starts(bytes, ...PNG_SIGNATURE)) return 'png';
  if (starts(bytes, 0x53, 0x5a)) return 'chr';
  const m = /\.(bmp|png|chr)$/i.exec(name);
  return m ? m[1].toLowerCase() : null;
}

// Pictures of other formats, by their first bytes: [format, signature].
const FOREIGN = [['a GIF', [0x47, 0x49, 0x46, 0x38]], ['a JPEG', [0xff, 0xd8, 0xff]],
  ['a TIFF', [0x49, 0x49, 0x2a, 0x00]], ['a TIFF', [0x4d, 0x4d, 0x00, 0x2a]], ['an icon', [0x00, 0x00, 0x01, 0x00]]];

// Why the converter refused a file it cannot read, and what to do instead.
function hintFor(name, bytes) {
  const found = FOREIGN.find(([, signature]) => starts(bytes, ...signature));
  const what = found ? `${found[0]} picture` : 'no picture zekchr or zekbmp reads';
  const gif = found && found[0] === 'a GIF';
  return `${name} is ${what}: the studio takes an 8-bit BMP, a PNG or a .chr; save it as a PNG`
    + (gif ? ` (an animation's frames side by side as one sheet: convert ${quote(name)} -coalesce +append `
      + 'sheet.png)' : '');
}

// A dropped picture as the game gets it. Resolves to {status, message, chr,
// name, command, report, transparent, hint}: the converter's exit status and what it printed on
// standard error (a line each), the character-graphics file (null on a
// failure), its name, the command line that ran, zekchr --info's report
// (lines; for a .chr also when its length is wrong), the transparent entry
// --from-png names (-1: none), and for a file of no picture format, what to
// do instead (hint, else '').
export async function picture(bytes, name) {
  const kind = pictureKind(name, bytes) ?? 'png';
  const chrName = kind === 'chr' ? name : withExtension(name, 'chr');
  const args = kind === 'bmp' ? ['zekbmp', name, chrName]
    : kind === 'png' ? ['zekchr', '--from-png', name, chrName] : ['zekchr', '--info', name];
  const r = await run('zekpictures', args, { [name]: bytes });
  const named = r.stdout.map((l) => /^transparent entry: (\d+)$/.exec(l)).find((m) => m);
  const out = { status: r.status, message: r.stderr.join('\n'), chr: null, name: chrName,
                command: args.map(quote).join(' '), report: r.stdout, transparent: named ? Number(named[1]) : -1,
                hint: '' };
  if (r.status !== 0 && pictureKind('', bytes) === null) out.hint = hintFor(name, bytes);
  if (r.status === 0) out.chr = kind === 'chr' ? bytes : r.read(chrName);
  if (out.chr && kind !== 'chr') {
    const info = ['zekchr', '--info', ...transparentArgs(out.transparent), chrName];
    out.report = (await run('zekpictures', info, { [chrName]: out.chr })).stdout;
  }
  return out;
}

// zekchr's option that names the transparent entry, when there is one.
export const transparentArgs = (entry) => (entry >= 0 ? ['--transparent', String(entry)] : []);

// The command line of zekchr that writes the PNG of the file name, with the
// options {scale, sheet, frame ('WxH' or ''), transparent (-1: none)}: [args, the PNG's name].
function pngArgs(name, { scale = 1, sheet = false, frame = '', transparent = -1 } = {}) {
  const pngName = withExtension(name, 'png');
  return [['zekchr', ...(scale > 1 ? ['--scale', String(scale)] : []), ...(sheet ? ['--sheet'] : []),
    ...(sheet && frame ? ['--frame', frame] : []), ...transparentArgs(transparent), name, pngName], pngName];
}

export const pngCommand = (name, options) => pngArgs(name, options)[0].map(quote).join(' ');

// What zekchr [--scale N] [--sheet [--frame WxH]] [--transparent N] NAME.chr
// NAME.png writes: resolves to {status, message, png, name}.
export async function toPng(chr, name, options) {
  const [args, pngName] = pngArgs(name, options);
  const r = await run('zekpictures', args, { [name]: chr });
  const png = r.status === 0 ? r.read(pngName) : null;
  return { status: r.status, message: r.stderr.join('\n'), png, name: pngName };
}

// A character-graphics file's picture: {width, height, palette (entry i at
// 4 i: blue, green, red, reserved), pixels (indices, rows from the top
// down)}; null for bytes that are not a whole file.
export function parse(chr) {
  if (!chr || chr.length < 1028 || !starts(chr, 0x53, 0x5a)) return null;
  const width = chr[2] + 1, height = chr[3] + 1;
  if (chr.length !== 1028 + width * height) return null;
  return { width, height, palette: chr.subarray(4, 1028), pixels: chr.subarray(1028) };
}
