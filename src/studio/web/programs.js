// SPDX-License-Identifier: Zlib
// Command-line tools run on the page as on a desktop: a program of tools
// (zekpictures.js, ...: PROGRAM TOOL ARGS, built with emscripten) run on
// in-memory files, so their exit statuses, messages and bytes are the ones a
// build gets. A program is fetched when it is first needed.

const loaded = new Map();  // name -> promise of {factory, module}

function load(name) {
  if (!loaded.has(name)) {
    const made = Promise.all([
      import(`./${name}.js`),
      fetch(`${name}.wasm`).then((r) => {
        if (!r.ok) throw new Error(`${name}.wasm: ${r.status} ${r.statusText}`);
        return r.arrayBuffer();
      }).then((bytes) => WebAssembly.compile(bytes)),
    ]).then(([glue, module]) => ({ factory: glue.default, module }));
    made.catch(() => loaded.delete(name));  // a failed fetch is tried again next time
    loaded.set(name, made);
  }
  return loaded.get(name);
}

// Runs the program name with the command line args on the files {name:
// bytes}, each time in a fresh instance (a program's main runs once);
// resolves to {status, stdout, stderr (lines), read(name): a file's bytes or null}.
export async function run(name, args, files) {
  const { factory, module } = await load(name);
  const stdout = [], stderr = [];
  const m = await factory({
    print: (l) => stdout.push(l),
    printErr: (l) => stderr.push(l),
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
  });
  m.FS.chdir('/tmp');  // so the messages name the files as on a desktop
  for (const [file, bytes] of Object.entries(files)) m.FS.writeFile(file, bytes);
  const status = m.callMain(args);
  const read = (file) => {
    try {
      return m.FS.readFile(file);
    } catch {
      return null;
    }
  };
  return { status, stdout, stderr, read };
}
