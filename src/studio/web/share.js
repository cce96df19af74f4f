// SPDX-License-Identifier: Zlib
// A song in a link: its text deflated (raw deflate, RFC 1951) and written
// in base64url after #song= in the page's address (a sound's recipe after
// #sfx=). The fragment stays in the browser: nothing of the song goes to a
// server.
const KEY = '#song=';
export const SOUND_KEY = '#sfx=';
const MOST = 1 << 20;  // bytes a link's song may inflate to

// bytes through a compression stream, at most limit bytes out.
async function through(bytes, stream, limit = Infinity) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      throw new Error(`its song is longer than ${limit} bytes`);
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) out.set(p, (at += p.length) - p.length);
  return out;
}

function base64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unbase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('it is not base64url');
  return Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
}

// The address of this page that holds text (after key).
export async function linkOf(text, key = KEY) {
  const packed = await through(new TextEncoder().encode(text), new CompressionStream('deflate-raw'));
  return `${location.origin}${location.pathname}${location.search}${key}${base64url(packed)}`;
}

// Whether the address's fragment holds a song.
export const holdsSong = (hash) => hash.startsWith(KEY);

// The text of the song (after key) a fragment holds; throws with the reason if it holds none.
export async function songOf(hash, key = KEY) {
  let bytes;
  try {
    bytes = await through(unbase64url(hash.slice(key.length)), new DecompressionStream('deflate-raw'), MOST);
  } catch (e) {
    throw new Error(e instanceof TypeError || e.name === 'InvalidCharacterError' ? 'it is cut short or damaged'
      : e.message);
  }
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}
