// SPDX-License-Identifier: Zlib
// zek::sfx on the page (zeksounds.wasm, sounds.cpp): one recipe per
// instance, read from text or set value by value, rendered by the library
// zeksfx and games use, bit for bit. Values are in hundredths of their unit,
// the wave (0 to 4) and the seed as they are.
import { imports, engine } from './wasm.js';

let compiled = null;  // the module, compiled once for every instance

// A new instance, its recipe at the defaults.
export async function sfxModule() {
  compiled ??= fetch('zeksounds.wasm').then((r) => {
    if (!r.ok) throw new Error(`zeksounds.wasm: ${r.status} ${r.statusText}`);
    return r.arrayBuffer();
  }).then((bytes) => WebAssembly.compile(bytes));
  compiled.catch(() => { compiled = null; });
  const module = await compiled;
  const z = engine(await WebAssembly.instantiate(module, imports(module)));
  const { x } = z;
  x.zek_studio_sfx_defaults();
  const params = Array.from({ length: x.zek_studio_sfx_params() }, (_, i) => ({
    name: z.string(x.zek_studio_sfx_param_name(i)),
    unit: z.string(x.zek_studio_sfx_param_unit(i)),
    min: x.zek_studio_sfx_param_min(i),
    max: x.zek_studio_sfx_param_max(i),
    initial: x.zek_studio_sfx_param_initial(i),
    needsUnit: x.zek_studio_sfx_param_needs_unit(i) !== 0,
  }));
  return {
    params,  // [{name, unit, min, max, initial, needsUnit}], in the order zeksfx writes them
    presets: z.string(x.zek_studio_sfx_preset_names()).split(/,\s*/),

    // The errors of a recipe text, [{line, col, message}]; none: the text's
    // recipe is the instance's now.
    parse(text) {
      const count = z.with(text, (at, n) => x.zek_studio_sfx_parse(at, n - 1));
      return Array.from({ length: count }, (_, i) => ({
        line: x.zek_studio_sfx_error_line(i), col: x.zek_studio_sfx_error_col(i),
        message: z.string(x.zek_studio_sfx_error_message(i)),
      }));
    },
    value: (i) => x.zek_studio_sfx_value(i),
    values: () => params.map((_, i) => x.zek_studio_sfx_value(i)),
    // Sets parameter i to value; null, or why the recipe refuses it (it stays as it was).
    set(i, value) { return x.zek_studio_sfx_set(i, value) ? null : z.string(x.zek_studio_sfx_refused()); },
    preset: (name, seed) => z.with(name, (at) => x.zek_studio_sfx_preset(at, seed >>> 0)) !== 0,
    mutate: (seed) => x.zek_studio_sfx_mutate(seed >>> 0),
    // Mutate leaving the parameters of the indices in locked as they are.
    mutateLocked(seed, locked) {
      const bits = [0, 0];
      for (const i of locked) bits[i >> 5] |= 1 << (i & 31);
      x.zek_studio_sfx_mutate_locked(seed >>> 0, bits[0] >>> 0, bits[1] >>> 0);
    },
    // The recipe as zeksfx writes it, the comment as its first line.
    text: (comment = '') => z.with(comment, (at) => z.string(x.zek_studio_sfx_text(at))),
    // A jsfxr sound (its JSON or share code) or, zzfx true, a ZzFX array, as
    // zeksfx --from-jsfxr or --from-zzfx makes it of a file called name:
    // {ok, text, said}, said the messages as zeksfx says them. ok: the
    // recipe of text is the instance's now.
    import(zzfx, text, name) {
      const ok = z.with(name, (n) => z.with(text, (at, size) => x.zek_studio_sfx_import(zzfx, at, size - 1, n)));
      const said = z.string(x.zek_studio_sfx_import_said()).split('\n').filter((m) => m);
      return { ok: ok !== 0, text: z.string(x.zek_studio_sfx_imported()), said };
    },
    // The samples (Int16Array) of the recipe, and its pitch at sample t (Hz) after that.
    render() {
      const n = x.zek_studio_sfx_render();
      return z.i16(x.zek_studio_sfx_samples(), n).slice();
    },
    pitch: (t) => x.zek_studio_sfx_pitch(t),
  };
}
