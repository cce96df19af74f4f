// SPDX-License-Identifier: Zlib
// zeksfx: the sound-effect designer's command line. Reads a recipe and
// writes the effect, or writes a recipe: a preset's, or a mutation's.
#include "tool.h"

#include "files.h"
#include "import.h"
#include "sfx_internal.h"
#include "synthesize.h"
#include "zekhost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by usage(), which prints it alone to standard error, and help(), which puts it before
// kOptions on the way to standard output, so it ends with its own newline.
const char kUsage[] = "usage: zeksfx [--wav] [--loudness] in.sfx out.eff|out.wav | "
                      "zeksfx --preset NAME [--seed N] out.sfx | zeksfx --mutate N [--lock NAME,...] in.sfx out.sfx\n";

const char kOptions[] = "\n"
                        "  --wav             the WAV, whatever the output's name (a .wav gets it anyway)\n"
                        "  --preset NAME     a preset's recipe; --seed N picks one of its family (0 to 4294967295)\n"
                        "  --mutate N        the recipe nudged, as N picks; --lock NAME,... keeps those parameters\n"
                        "  --loudness        the peak and the RMS of the effect written, on standard output\n"
                        "  --from-jsfxr FILE out.sfx   jsfxr's JSON export or share code as a recipe\n"
                        "  --from-zzfx FILE out.sfx    a ZzFX parameter array as a recipe\n"
                        "\n"
                        "The output's name says what is written: .eff the sound-effect file, .wav a WAV,\n"
                        ".sfx a recipe; a name that says another is refused.\n";

// The reference an installed zeksfx carries: every parameter with its unit,
// range and default, from the library's own table, and the presets.
std::string help()
{
    std::string out =
        std::string(kUsage) + kOptions + "\nA recipe is one 'name = value unit' a line (docs/sounds.md):\n\n";
    char line[160];
    // Each parameter's row comes from the library's table, so a new plain parameter appears here
    // by itself. One whose values are words needs its own branch below, or it is printed as a
    // number in hundredths.
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
        const ZekSfxParam* p = zek_sfx_param(i);
        std::string range, initial;
        if (i == ZEK_SFX_WAVE) {
            range = "square, triangle, saw, sine, noise";
            initial = zek::sfx::waveName(p->initial);
        } else if (i == ZEK_SFX_LOOP) {
            range = "off, on";
            initial = zek::sfx::switchName(p->initial);
        } else if (i == ZEK_SFX_VOLUME_OF) {
            range = "peak, rms";
            initial = zek::sfx::levelName(p->initial);
        } else if (i == ZEK_SFX_SEED) {
            // The seed is a whole number, so it is printed as stored and does not go through
            // formatHundredths().
            range = std::to_string(p->min) + " to " + std::to_string(p->max);
            initial = std::to_string(p->initial);
        } else {
            char lo[24], hi[24], at[24];
            zek::sfx::formatHundredths(p->min, lo);
            zek::sfx::formatHundredths(p->max, hi);
            zek::sfx::formatHundredths(p->initial, at);
            range = std::string(lo) + " to " + hi + " " + p->unit;
            initial = std::string(at) + " " + p->unit;
        }
        std::snprintf(line, sizeof line, "  %-16s %-36s default %s\n", p->name, range.c_str(), initial.c_str());
        out += line;
    }
    return out + "\nPresets: " + zek_sfx_preset_names() + "\n";
}

// What parse() gathers. A null pointer means that the option was not given. The others point into
// argv or at a literal, never into a temporary string, so argv must outlive the command.
struct Command {
    bool wav = false;
    bool loudness = false;
    const char* preset = nullptr;
    const char* seed = nullptr;
    const char* mutate = nullptr;
    const char* lock = nullptr;
    // When either option is given a second time, parse() sets this to an empty string, which marks
    // the clash and is refused before import() could see it.
    const char* from = nullptr;  // "--from-jsfxr" or "--from-zzfx"
    std::vector<std::string> paths;
};

// Returns the status 1, so that a caller can refuse the command line in one statement. Without a
// reason, only the usage text is printed.
int usage(const std::string& why = "")
{
    if (!why.empty()) std::fprintf(stderr, "zeksfx: error: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 1;
}

// A seed: 0 to 4294967295, in decimal.
bool number(const char* text, uint32_t& out)
{
    const size_t n = std::strlen(text);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        // More than ten characters are refused before the first step of the sum, so v stays below
        // 10000000000 and cannot overflow its 64 bits. Leading zeros count towards the ten.
        if (text[i] < '0' || text[i] > '9' || n > 10) return false;
        v = v * 10 + uint64_t(text[i] - '0');
    }
    out = uint32_t(v);
    return n > 0 && v <= 0xffffffffu;
}

// Reads the command line; returns 0 or the status of a usage fault.
int parse(int argc, char** argv, Command& c)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Whether another word follows this one. The options with a value take that word whatever
        // it looks like, even if it starts with a dash, and step over it with ++i.
        const bool value = i + 1 < argc;
        if (a == "--wav")
            c.wav = true;
        else if (a == "--loudness")
            c.loudness = true;
        else if ((a == "--preset" || a == "--seed" || a == "--mutate" || a == "--lock") && !value)
            return usage(a + " needs a value");
        else if (a == "--preset")
            c.preset = argv[++i];
        else if (a == "--seed")
            c.seed = argv[++i];
        else if (a == "--mutate")
            c.mutate = argv[++i];
        else if (a == "--lock")
            c.lock = argv[++i];
        else if (a == "--from-jsfxr" || a == "--from-zzfx")
            c.from = c.from ? "" : argv[i];
        else if (a.size() > 1 && a[0] == '-')
            return usage("unknown option " + a);
        else
            c.paths.push_back(a);
    }
    // A preset reads no file, so its only path is the output. Every other mode takes the input
    // first and the output second, and the modes index paths by that without checking again.
    const size_t want = c.preset ? 1 : 2;
    // True when the options given belong to one mode. --seed needs --preset, --lock needs
    // --mutate, and --wav and --loudness go only with rendering. Seed and lock need no mention in
    // the import clause: each requires a mode that the clause already refuses. zeksfx() relies on
    // this, as it simply runs the first mode it finds.
    const bool alone = !(c.from && (!*c.from || c.preset || c.mutate || c.wav || c.loudness)) &&
                       !(c.preset && (c.wav || c.mutate)) && !(c.mutate && c.wav) && !(c.seed && !c.preset) &&
                       !(c.lock && !c.mutate) && !(c.loudness && (c.preset || c.mutate));
    if (!alone || c.paths.size() != want) return usage();
    return 0;
}

// What an output's name says it holds, by its extension in any letter case.
enum class Kind { kOther, kEffect, kWav, kRecipe };

Kind kindOf(const std::string& path)
{
    // Searching for the slash too keeps a dot in a directory's name from counting: in "a.eff/out"
    // the last match is the slash, so the name has no extension and is kOther.
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return Kind::kOther;
    std::string ext = path.substr(dot + 1);
    // Only the letters A to Z are lowered, by hand, so the result does not depend on the locale.
    for (char& ch : ext) ch = ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
    return ext == "eff" ? Kind::kEffect : ext == "wav" ? Kind::kWav : ext == "sfx" ? Kind::kRecipe : Kind::kOther;
}

// 0 if the output's name fits what is written (a recipe, or the effect as
// a WAV or not), else 2 after saying why: nothing is written under a name
// that says otherwise.
int nameFits(const std::string& path, Kind writes)
{
    // A name of kind kOther passes for everything. An effect meant for a .wav name needs no case
    // here, since render() has by then chosen the WAV for such a name.
    const Kind named = kindOf(path);
    const char* why = nullptr;
    if (writes == Kind::kRecipe && (named == Kind::kEffect || named == Kind::kWav))
        why = "a recipe is written as .sfx, not as a sound-effect file or a WAV";
    else if (writes != Kind::kRecipe && named == Kind::kRecipe)
        why = "the effect is written as .eff or .wav, not over a recipe (.sfx)";
    else if (writes == Kind::kWav && named == Kind::kEffect)
        why = "--wav writes a WAV, not the sound-effect file a .eff names";
    if (why == nullptr) return 0;
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), why);
    return 2;
}

// Returns 0, or 3 after saying why the write failed, which keeps it apart from the 2 of an input
// or a name that is refused.
int writeOut(const std::string& path, const std::string& data)
{
    std::string why;
    if (zek::files::write(path, data, why)) return 0;
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), why.c_str());
    return 3;
}

// Reads a recipe file; returns 0, or 2 after saying what is wrong with it.
int readRecipe(const std::string& path, std::string& text)
{
    std::string why;
    if (zek::files::readText(path, ZEK_SFX_TEXT_MAX, text, why)) return 0;
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), why.c_str());
    return 2;
}

// Prints every error, not just the first, so that a recipe can be corrected in one go. An empty
// list gives 0 and lets the caller carry on.
int listErrors(const std::string& path, const std::vector<ZekSfxError>& errors)
{
    for (const ZekSfxError& e : errors) std::fprintf(stderr, "%s\n", zek::sfx::format(path, e).c_str());
    return errors.empty() ? 0 : 2;
}

int preset(const Command& c)
{
    uint32_t seed = 0;
    if (c.seed && !number(c.seed, seed))
        return usage(std::string("--seed takes a whole number from 0 to 4294967295, not '") + c.seed + "'");
    ZekSfxRecipe recipe;
    if (!zek_sfx_preset(c.preset, seed, &recipe))
        return usage(std::string("no preset '") + c.preset + "': " + zek_sfx_preset_names());
    if (const int status = nameFits(c.paths[0], Kind::kRecipe)) return status;
    // The seed is written even when it was not given, as 0, so the recipe's first line holds the
    // command that makes it again.
    const std::string comment = std::string("zeksfx --preset ") + c.preset + " --seed " + std::to_string(seed);
    return writeOut(c.paths[0], zek::sfx::text(recipe, comment));
}

// The parameters --lock names, "frequency,duty", as zek_sfx_mutate_locked's
// bits; false with the name it does not know.
bool lockOf(const std::string& names, uint64_t& locked, std::string& unknown)
{
    locked = 0;
    // For "frequency,duty", 14 characters long, the names start at 0 and 10, and the next start,
    // 15, ends the loop. The test is <= so that an empty name, from an empty list or a trailing
    // comma, is still looked up and not passed over.
    for (size_t from = 0; from <= names.size();) {
        size_t to = names.find(',', from);
        if (to == std::string::npos) to = names.size();
        const std::string name = names.substr(from, to - from);
        int i = 0;
        while (i < ZEK_SFX_PARAMS && name != zek_sfx_param(i)->name) ++i;
        if (i == ZEK_SFX_PARAMS) {
            unknown = name;
            return false;
        }
        // The one is widened before the shift, since an int would not reach the parameters from 32
        // up. A name given twice sets the same bit again.
        locked |= uint64_t(1) << i;
        from = to + 1;
    }
    return true;
}

int mutate(const Command& c)
{
    uint32_t seed = 0;
    if (!number(c.mutate, seed))
        return usage(std::string("--mutate takes a whole number from 0 to 4294967295, not '") + c.mutate + "'");
    uint64_t locked = 0;
    std::string unknown;
    if (c.lock && !lockOf(c.lock, locked, unknown)) return usage("--lock: no parameter '" + unknown + "'");
    // The output's name is checked before the input is read, so a bad name is reported first and
    // costs no work.
    if (const int status = nameFits(c.paths[1], Kind::kRecipe)) return status;
    std::string text;
    if (const int status = readRecipe(c.paths[0], text)) return status;
    ZekSfxRecipe recipe;
    // The first call has no room for errors and only gives their count; the second fills a list of
    // exactly that size. The recipe is changed only after listErrors() has found the list empty.
    std::vector<ZekSfxError> errors(size_t(zek_sfx_parse(text.data(), text.size(), &recipe, nullptr, 0)));
    zek_sfx_parse(text.data(), text.size(), &recipe, errors.data(), int(errors.size()));
    if (const int status = listErrors(c.paths[0], errors)) return status;
    zek_sfx_mutate_locked(&recipe, seed, locked);
    // Only the file's name goes into the comment, not its directories. Without a slash,
    // find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string& in = c.paths[0];
    const std::string lock = c.lock ? std::string(" --lock ") + c.lock : "";
    const std::string comment =
        std::string("zeksfx --mutate ") + c.mutate + lock + " " + in.substr(in.find_last_of('/') + 1);
    return writeOut(c.paths[1], zek::sfx::text(recipe, comment));
}

// Decibels of full scale (32767) for an amplitude; "-inf" for silence.
std::string decibels(double amplitude)
{
    // Zero is caught here because its logarithm is not finite. Otherwise 32767 gives "0.00" and
    // half of it "-6.02".
    if (amplitude <= 0) return "-inf";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", 20 * std::log10(amplitude / 32767));
    return b;
}

// The loudest sample and the root mean square of an effect.
void measure(const std::vector<int16_t>& s, double& peak, double& rms)
{
    // The sum is a double, as the squares of a few full-scale samples would overflow an int. The
    // samples 3 and -4 give a sum of 25, a peak of 4 and an RMS of about 3.54.
    double sum = 0;
    peak = 0;
    for (int16_t v : s) {
        // The sample is widened before its sign is dropped, since 32768, the size of the lowest
        // sample, does not fit in 16 bits.
        peak = std::max(peak, std::abs(double(v)));
        sum += double(v) * v;
    }
    // An effect without samples has an RMS of 0, which avoids a division by zero.
    rms = s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// An RMS held below the volume it was asked for, so as not to clip, is
// said; the loudness, when asked, goes to standard output.
void report(const Command& c, const ZekSfxRecipe& recipe, const std::vector<int16_t>& samples)
{
    double peak, rms;
    measure(samples, peak, rms);
    // The recipe holds the volume in hundredths of a decibel: -1200 is -12 dB.
    const double asked = double(recipe.value[ZEK_SFX_VOLUME]) / 100;
    // The 0.05 dB of slack keeps rounding from causing a warning: with -12 dB asked, the RMS must
    // be below -12.05. Silence is left out by rms > 0. The warning leaves the exit status alone,
    // and it turns the asked level back into an amplitude only so that decibels() prints both
    // figures alike.
    if (recipe.value[ZEK_SFX_VOLUME_OF] == ZEK_SFX_RMS && rms > 0 && 20 * std::log10(rms / 32767) < asked - 0.05)
        std::fprintf(stderr,
                     "%s: warning: the RMS is %s dB, not the volume's %s dB: the loudest sample is at full scale\n",
                     c.paths[0].c_str(), decibels(rms).c_str(), decibels(32767 * std::pow(10, asked / 20)).c_str());
    if (c.loudness)
        std::printf("%s: peak %s dB, RMS %s dB of full scale, %zu samples\n", c.paths[1].c_str(),
                    decibels(peak).c_str(), decibels(rms).c_str(), samples.size());
}

// A sound of another program as a recipe, its warnings said.
int import(const Command& c)
{
    if (const int status = nameFits(c.paths[1], Kind::kRecipe)) return status;
    std::string text, why;
    if (!zek::files::readText(c.paths[0], ZEK_SFX_TEXT_MAX, text, why)) {
        std::fprintf(stderr, "%s: error: %s\n", c.paths[0].c_str(), why.c_str());
        return 2;
    }
    // By now parse() has left only the two option names possible, so whatever is not ZzFX is
    // jsfxr.
    const zek::sfx::Import in = zek::sfx::importAs(std::strcmp(c.from, "--from-zzfx") == 0, text, c.paths[0]);
    // The messages are printed whether or not the import worked, since a recipe that is written
    // may still come with warnings. Only ok decides whether to go on.
    for (const std::string& m : in.messages) std::fprintf(stderr, "%s\n", m.c_str());
    if (!in.ok) return 2;
    return writeOut(c.paths[1], in.recipe);
}

int render(const Command& c)
{
    // The output's name picks the format; --wav, for a name that says neither.
    const bool wav = c.wav || kindOf(c.paths[1]) == Kind::kWav;
    // The name can still clash after the choice above: --wav with a .eff name is refused, and so
    // is any .sfx name, which would put samples over a recipe. A name without a known extension
    // gets a WAV with --wav and the sound-effect file otherwise.
    if (const int status = nameFits(c.paths[1], wav ? Kind::kWav : Kind::kEffect)) return status;
    std::string text;
    if (const int status = readRecipe(c.paths[0], text)) return status;
    const zek::sfx::Synthesis s = zek::sfx::synthesize(text);
    if (const int status = listErrors(c.paths[0], s.errors)) return status;
    ZekSfxRecipe recipe;
    // synthesize() hands back only errors and samples, so the text is parsed again for the volume
    // settings that report() needs. The text is known to be free of errors here, so the count is
    // not looked at.
    zek_sfx_parse(text.data(), text.size(), &recipe, nullptr, 0);
    const std::string samples = zek::sfx::sampleBytes(s.samples);
    // The length in bytes, two for each sample, and not the number of samples. For 1000 samples it
    // is 2000, which the sound-effect header stores as the bytes 0, 0, 7 and 208.
    const uint32_t n = uint32_t(samples.size());
    std::string head;
    if (wav) {
        uint8_t h[ZEK_WAV_HEADER];
        zek_wav_header(h, n);
        head.assign(reinterpret_cast<const char*>(h), sizeof h);
    } else {
        // The sound-effect file: its tag, then the length big-endian.
        const char h[ZEK_EFF_HEADER] = {ZEK_EFF_TAG[0], ZEK_EFF_TAG[1], ZEK_EFF_TAG[2], ZEK_EFF_TAG[3],
                                        char(n >> 24),  char(n >> 16),  char(n >> 8),   char(n)};
        head.assign(h, sizeof h);
    }
    // Header and samples go out in one write, and the report follows only if it succeeded, so no
    // loudness is printed for an effect that was not written.
    if (const int status = writeOut(c.paths[1], head + samples)) return status;
    report(c, recipe, s.samples);
    return 0;
}

}  // namespace

// Runs one command and returns its status: 0 when done, 1 for a usage fault, 2 for an input or a
// name that is refused, 3 for a failed write. The command line is checked in full before any mode
// starts, and each mode then checks its own values, names and input before it writes.
int zeksfx(int argc, char** argv)
{
    // Help is given only when it is the sole argument; beside others, parse() refuses it as an
    // unknown option.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(help().c_str(), stdout);
        return 0;
    }
    Command c;
    if (const int status = parse(argc, argv, c)) return status;
    // Checked before any mode runs, so that no output replaces the recipe or sound it is made
    // from. The count is tested first because a preset has no second path.
    if (c.paths.size() == 2 && zek::files::same(c.paths[0], c.paths[1])) {
        std::fprintf(stderr, "%s: error: %s\n", c.paths[1].c_str(), zek::files::isTheInput(c.paths[0]).c_str());
        return 2;
    }
    if (c.preset) return preset(c);
    if (c.mutate) return mutate(c);
    if (c.from) return import(c);
    return render(c);
}
