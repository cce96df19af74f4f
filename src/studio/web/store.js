// SPDX-License-Identifier: Zlib
// What the page keeps between visits, in this browser only: the text, the
// songs it held before (a short history, newest first), the download
// settings, Loop and the Sounds panel's recipe and favourites (local storage), and the effect
// keys' sounds (IndexedDB, which holds bytes and more of them).
const TEXT = 'zek-studio-text';
const SONGS = 'zek-studio-songs';
const SETTINGS = 'zek-studio-settings';
const SOUND = 'zek-studio-sound';
const FAVOURITES = 'zek-studio-sound-favourites';
const KEEP = 12;  // songs kept at most

// Local storage may be full or switched off: the page works on without it.
function put(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

function get(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export const text = {
  load: () => get(TEXT),
  save: (v) => put(TEXT, v),
};

// [{text, at: ms since 1970}], newest first.
export const songs = {
  list() {
    try {
      const list = JSON.parse(get(SONGS) || '[]');
      return Array.isArray(list) ? list.filter((s) => typeof s.text === 'string') : [];
    } catch {
      return [];
    }
  },
  // Keeps v as the newest song (once); the oldest go when there is no room.
  keep(v) {
    const list = [{ text: v, at: Date.now() }, ...this.list().filter((s) => s.text !== v)].slice(0, KEEP);
    while (list.length > 0 && !put(SONGS, JSON.stringify(list))) list.pop();
  },
};

// The Sounds panel's recipe text.
export const sound = {
  load: () => get(SOUND),
  save: (v) => put(SOUND, v),
};

// The Sounds panel's favourite recipes: [{text, name}], newest first.
export const favourites = {
  load() {
    try {
      const list = JSON.parse(get(FAVOURITES) || '[]');
      return Array.isArray(list) ? list.filter((f) => f && typeof f.text === 'string') : [];
    } catch {
      return [];
    }
  },
  save: (list) => put(FAVOURITES, JSON.stringify(list)),
};

export const settings = {
  load() {
    try {
      return JSON.parse(get(SETTINGS) || '{}') || {};
    } catch {
      return {};
    }
  },
  save(s) { put(SETTINGS, JSON.stringify(s)); },
};

// The effect keys: slot -> {name, samples (Uint8Array)}.
function database() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('zek-studio', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('effects');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
}

// Runs f(store) in a transaction; resolves to what the function f returned
// gives once the transaction is done.
function transaction(mode, f) {
  return database().then((db) => new Promise((resolve, reject) => {
    const tx = db.transaction('effects', mode);
    const result = f(tx.objectStore('effects'));
    tx.oncomplete = () => { db.close(); resolve(result()); };
    tx.onerror = tx.onabort = () => { db.close(); reject(tx.error); };
  }));
}

export const effects = {
  // Resolves to false if the effect could not be kept.
  save: (slot, effect) => transaction('readwrite', (s) => { s.put(effect, slot); return () => true; })
    .catch(() => false),
  // Resolves to [[slot, {name, samples}], ...]; none if the database cannot open.
  load: () => transaction('readonly', (s) => {
    const keys = s.getAllKeys(), values = s.getAll();
    return () => keys.result.map((k, i) => [k, values.result[i]]);
  }).catch(() => []),
};
