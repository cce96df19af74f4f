// SPDX-License-Identifier: Zlib
// A standalone module (the engine's zekstudio-*.wasm, the Sounds panel's
// zeksounds.wasm) in JavaScript: what it imports and a few helpers around its
// exports. The page and the audio worklet both use it.

// A standalone module imports little: it tells of memory growth, and it would
// call proc_exit only on a fatal error, which must not pass unnoticed.
export function imports(module) {
  const env = {};
  for (const i of WebAssembly.Module.imports(module)) {
    if (i.kind !== 'function') continue;
    const f = i.name === 'emscripten_notify_memory_growth'
      ? () => {}
      : () => { throw new Error(`zek module: ${i.module}.${i.name} called`); };
    (env[i.module] ??= {})[i.name] = f;
  }
  return env;
}

// The exports (x), and views on the memory that follow its growth.
export function engine(instance) {
  const x = instance.exports;
  x._initialize();
  let buffer = null, u8 = null, i16 = null;
  const views = () => {
    if (buffer !== x.memory.buffer) {
      buffer = x.memory.buffer;
      u8 = new Uint8Array(buffer);
      i16 = new Int16Array(buffer);
    }
  };
  return {
    x,
    u8(at, n) { views(); return u8.subarray(at, at + n); },
    i16(at, n) { views(); return i16.subarray(at >> 1, (at >> 1) + n); },
    string(at) {
      views();
      let end = at;
      while (u8[end] !== 0) ++end;
      return new TextDecoder().decode(u8.subarray(at, end));  // not in a worklet's scope
    },
    // Calls f(address, size) with a copy of bytes in the module's memory,
    // freed after; a string goes in as UTF-8 with a terminating zero.
    with(bytes, f) {
      if (typeof bytes === 'string') bytes = new TextEncoder().encode(bytes + '\0');
      const at = x.malloc(Math.max(bytes.length, 1));
      if (!at) throw new Error('zek module: out of memory');
      try {
        views();
        u8.set(bytes, at);
        return f(at, bytes.length);
      } finally {
        x.free(at);
      }
    },
  };
}
