// SPDX-License-Identifier: Zlib
// Command lines the page shows, as a POSIX shell reads them.

// A word quoted for the shell only when it needs it.
export const quote = (s) => (/^[\w.,+@%/-]+$/.test(s) ? s : `'${s.replace(/'/g, "'\\''")}'`);
