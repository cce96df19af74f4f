// SPDX-License-Identifier: Zlib
// What the editor colours in a score: one row a command. A new command of
// the score language is one more row of COMMANDS: its letters (several,
// blank-separated, when they share a row), how it shows, and a regular
// expression for what may follow it (a number, a length, ...). A line that
// starts with # is a directive: one more entry of DIRECTIVES.
import { TRACKS } from './constants.js';

const NUMBER = '\\d*';
const SIGNED = '[+-]?\\d*';
const LENGTH = '\\d*\\.*';
const NAME = '[A-Za-z_]\\w*';

export const COMMANDS = [
  ['c d e f g a b', 'note', `[+#-]*${LENGTH}`],
  ['h i j k m n p s u w x y z', 'drum', LENGTH],
  ['r', 'rest', LENGTH],
  ['^', 'note', LENGTH],
  ['_', 'note', LENGTH],
  ['l', 'command', LENGTH],
  ['t o @ q P M', 'command', NUMBER],
  ['v', 'command', `${NUMBER}(?:~${LENGTH})?`],
  ['K V', 'command', SIGNED],
  ['E', 'command', `${NUMBER}(?:,${NUMBER})?`],
  ['%', 'command', `(?:0|${NAME})?`],
  ['&', 'command', `(?:0|${NAME})?`],
  ['> <', 'command', ''],
  ['$', 'macro', `(?:${NAME})?(?:[+-]\\d*)?(?:\\*\\d*)?(?:/\\d*)?`],
  ['[', 'repeat', ''],
  [']', 'repeat', NUMBER],
  [':', 'repeat', ''],
  ['|', 'bar', ''],
  ['L', 'repeat', ''],
];

// How the rest of a directive's line shows: 'commands' (after the name it
// defines, the commands of a macro or a drum), or 'values' (words).
export const DIRECTIVES = {
  tones: 'values',
  meter: 'values',
  beats: 'values',
  volume: 'values',
  key: 'values',
  macro: 'commands',
  drum: 'commands',
  env: 'values',
  arp: 'values',
  include: 'values',
};

// Also what the kinds look like: each kind is the class k-KIND (studio.css);
// text that is none of these is k-unknown.
export const KINDS = ['tracks', 'comment', 'directive', 'value', ...new Set(COMMANDS.map((c) => c[1])), 'unknown'];

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const SIGNS = COMMANDS.flatMap(([letters, kind, after]) =>
  letters.split(' ').map((text) => ({ text, kind, after })));
SIGNS.sort((a, b) => b.text.length - a.text.length);  // the longest name wins
const SCAN = new RegExp(
  `(;.*)|([ \\t\\r]+)|${SIGNS.map((s) => `(${escape(s.text)}${s.after ? `(?:${s.after})` : ''})`).join('|')}`, 'y');
const LEAD = new RegExp(`^[${TRACKS}]+(?=[ \\t\\r]|$)`);
const HEAD = /^#(\w*)/;
const NAMED = /([ \t\r]+)([^ \t\r;]+)/y;
const VALUE = /(;.*)|([ \t\r]+)|([^ \t\r;]+)/y;

// Commands from at on, into out.
function scan(line, at, out) {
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

// A directive's line: its name (with the name it defines), then commands or values.
function directive(line) {
  const head = HEAD.exec(line);
  const how = DIRECTIVES[head[1]];
  const out = [[how ? 'directive' : 'unknown', head[0]]];
  let at = head[0].length;
  if (how === 'commands') {
    NAMED.lastIndex = at;
    const named = NAMED.exec(line);
    if (named) {
      out.push(['', named[1]], ['directive', named[2]]);
      at = NAMED.lastIndex;
    }
    return scan(line, at, out);
  }
  while (at < line.length) {
    VALUE.lastIndex = at;
    const m = VALUE.exec(line);
    out.push([m[1] ? 'comment' : m[2] ? '' : how ? 'value' : 'unknown', m[0]]);
    at = VALUE.lastIndex;
  }
  return out;
}

// The tokens of one line: [[kind, text], ...]; blank space has kind ''.
export function tokens(line) {
  if (line.startsWith('#')) return directive(line);
  const out = [];
  const lead = LEAD.exec(line);
  if (lead) out.push(['tracks', lead[0]]);
  return scan(line, lead ? lead[0].length : 0, out);
}

const html = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// One line as HTML: a span of class k-KIND around each token.
export function highlight(line) {
  const span = ([kind, text]) => (kind ? `<span class="k-${kind}">${html(text)}</span>` : html(text));
  return tokens(line).map(span).join('');
}
