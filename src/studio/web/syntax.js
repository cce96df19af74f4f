// SPDX-License-Identifier: Zlib
// What the editor colours in a score: one row a command. A new command of
// the score language is one more row of COMMANDS: its letters (several,
// blank-separated, when they share a row), how it shows, and a regular
// expression for what may follow it (a number, a length, ...).
import { TRACKS } from './constants.js';

const NUMBER = '\\d*';
const SIGNED = '[+-]?\\d*';
const LENGTH = '\\d*\\.*';

export const COMMANDS = [
  ['c d e f g a b', 'note', `[+#-]*${LENGTH}`],
  ['r', 'rest', LENGTH],
  ['^', 'note', LENGTH],
  ['l', 'command', LENGTH],
  ['t o v @ q P M', 'command', NUMBER],
  ['E', 'command', `${NUMBER}(?:,${NUMBER})?`],
  ['> <', 'command', ''],
  ['[', 'repeat', ''],
  [']', 'repeat', NUMBER],
  ['L', 'repeat', ''],
];

// Also what the kinds look like: each kind is the class k-KIND (studio.css);
// text that is none of these is k-unknown.
export const KINDS = ['tracks', 'comment', ...new Set(COMMANDS.map((c) => c[1])), 'unknown'];

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const SIGNS = COMMANDS.flatMap(([letters, kind, after]) =>
  letters.split(' ').map((text) => ({ text, kind, after })));
SIGNS.sort((a, b) => b.text.length - a.text.length);  // the longest name wins
const SCAN = new RegExp(
  `(;.*)|([ \\t\\r]+)|${SIGNS.map((s) => `(${escape(s.text)}${s.after ? `(?:${s.after})` : ''})`).join('|')}`, 'y');
const LEAD = new RegExp(`^[${TRACKS}]+(?=[ \\t\\r]|$)`);

// The tokens of one line: [[kind, text], ...]; blank space has kind ''.
export function tokens(line) {
  const out = [];
  let at = 0;
  const lead = LEAD.exec(line);
  if (lead) {
    out.push(['tracks', lead[0]]);
    at = lead[0].length;
  }
  while (at < line.length) {
    SCAN.lastIndex = at;
    const m = SCAN.exec(line);
    if (!m || m[0].length === 0) {
      const last = out[out.length - 1];
      if (last && last[0] === 'unknown') last[1] += line[at];
      else out.push(['unknown', line[at]]);
      at += 1;
      continue;
    }
    const group = m.findIndex((g, i) => i > 0 && g !== undefined);
    out.push([group === 1 ? 'comment' : group === 2 ? '' : SIGNS[group - 3].kind, m[0]]);
    at += m[0].length;
  }
  return out;
}

const html = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// One line as HTML: a span of class k-KIND around each token.
export function highlight(line) {
  const span = ([kind, text]) => (kind ? `<span class="k-${kind}">${html(text)}</span>` : html(text));
  return tokens(line).map(span).join('');
}
