// SPDX-License-Identifier: Zlib
// Command lines the page shows, as a POSIX shell reads them.

// A word quoted for the shell only when it needs it.
export const quote = (s) => (/^[\w.,+@%/-]+$/.test(s) ? s : `'${s.replace(/'/g, "'\\''")}'`);

// The file name with another extension (never the name itself).
export function withExtension(name, ext) {
  const out = `${name.replace(/\.[^.]*$/, '') || name}.${ext}`;
  return out === name ? `${name}.${ext}` : out;
}
