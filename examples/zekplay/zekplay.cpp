// zekplay: what a game's audio side does, run offline. It loads sound-effect
// files and a score, starts effects at given times, calls zekbuf() once per
// buffer the way an audio output would, and writes the buffers to a WAV file.
#include "zekplay.h"

#include "host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zekplay_host;

namespace {

// Parses the command line into Options, loads the score and effects, then alternates between a
// game turn and an audio turn until the render is over. The game turn requests due effects and
// starts the fade; the audio turn has zekbuf() fill one buffer, measures it and writes it out.
// Both turns work on the engine's globals, so these are reset before slots and score are set up.
// The count of rendered samples is the clock for starts, fade and length, and it gives the sizes
// put into the WAV header at the end.
const char kHelp[] =
    "usage: zekplay [options] OUT.wav\n"
    "Renders a score and sound effects through the zek engine into OUT.wav\n"
    "(22050 Hz, mono, 16-bit, the form zekwav reads back).\n"
    "\n"
    "  -s, --score FILE          play FILE, raw 8-byte score records (type, channel,\n"
    "                            tone set, key, 32-bit little-endian value);\n"
    "                            default: the built-in demo tune\n"
    "      --no-score            play no score, only the effects\n"
    "  -e, --effect FILE[@T,..]  load a sound-effect file written by zekwav into the\n"
    "                            next slot and start it at each time T, in seconds\n"
    "                            (default 0); it sounds from the first buffer that\n"
    "                            begins at or after T, as in a game\n"
    "  -b, --buffer BYTES        bytes per zekbuf call, even (default 4096)\n"
    "  -t, --seconds S           render exactly S seconds; default: until the score\n"
    "                            has ended or faded out and no effect is playing,\n"
    "                            at most 120 seconds\n"
    "  -f, --fade T[,LEN]        at T seconds fade the score out over LEN seconds\n"
    "                            (default 3); the demo fades after its second round\n"
    "  -h, --help                show this help\n"
    "\n"
    "The tone sets are 0 square, 1 triangle, 2 sawtooth, 3 soft; keys 0 to 84 play\n"
    "C1 to C8 (key 45 is A4, 440 Hz). The master volume starts at 16.\n"
    "Prints one line: the file, its length, the peak level and how many samples\n"
    "sit at the clamp (32767 or -32768). Exit status: 0 done, 1 bad command line,\n"
    "2 bad input file, 3 output not written.\n";

// The longest render, 3600 s, makes 158760000 data bytes, which fits the header's 32-bit sizes.
// The error texts in parse and the help spell these limits out in digits, so change them together.
constexpr double kMaxSeconds = 3600.0;
constexpr double kDefaultLimit = 120.0;
constexpr unsigned long kMaxBuffer = 1 << 20;

// Hands the status back so that a caller can report and return in one statement.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return status;
}

// The test of the first character keeps out what strtod would accept by itself: signs, leading
// spaces, "inf" and "nan". The check on end refuses trailing text, so "1.5" passes and "1.5s"
// fails. out may be written even when the result is false.
bool parse_seconds(const std::string& text, double& out)
{
    if (text.empty() || !(std::isdigit((unsigned char)text[0]) || text[0] == '.')) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out) && out <= kMaxSeconds;
}

// Rounds to the nearest sample: 1.5 s becomes 33075.
uint64_t to_samples(double seconds) { return uint64_t(std::llround(seconds * kRate)); }

// One per --effect option; its index in Options::effects is also its slot number in the engine.
struct EffectArg {
    std::string path;
    std::vector<double> times;
};

// The negative defaults mean "not given". They cannot clash with user input, since parse_seconds
// refuses a minus sign.
struct Options {
    bool help = false;
    std::string score_path;  // empty: the demo
    bool no_score = false;
    std::vector<EffectArg> effects;
    unsigned long buffer = 4096;
    double seconds = -1.0;  // below 0: run to the end
    double fade_at = -1.0;  // below 0: no fade (or the demo's)
    double fade_length = 3.0;
    std::string out;
};

// Returns 0, or prints the error and returns 1.
int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        // Just the long options are split at "=", so "--buffer=4096" works while "-b=4096" ends up
        // as an unknown option.
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_value = true;
            }
        }
        // Gives the text after "=" if there was one, otherwise consumes the next argument by
        // advancing i, even if that argument begins with a dash.
        auto take = [&](std::string& v) {
            if (has_value) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        const bool takes_value = arg == "-s" || arg == "--score" || arg == "-e" || arg == "--effect" ||
                                 arg == "-b" || arg == "--buffer" || arg == "-t" || arg == "--seconds" ||
                                 arg == "-f" || arg == "--fade";
        std::string v;
        if (takes_value && !take(v)) return fail(1, "Option " + arg + " needs a value");
        if (!takes_value && has_value) return fail(1, "Option " + arg + " takes no value");

        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "-s" || arg == "--score") {
            o.score_path = v;
        } else if (arg == "--no-score") {
            o.no_score = true;
        } else if (arg == "-e" || arg == "--effect") {
            EffectArg e;
            const size_t at = v.rfind('@');
            e.path = v.substr(0, at);
            if (at == std::string::npos) {
                e.times.push_back(0.0);
            } else {
                // The added comma ends the last time like the others, so "1.5,4" is cut into 1.5
                // and 4. An empty piece, as in "1,,2" or after a bare @, is refused by
                // parse_seconds.
                std::string times = v.substr(at + 1) + ",";
                for (size_t from = 0, comma; (comma = times.find(',', from)) != std::string::npos;
                     from = comma + 1) {
                    double t;
                    if (!parse_seconds(times.substr(from, comma - from), t))
                        return fail(1, "Effect start times are seconds from 0 to 3600, as in sound.eff@1.5,4: " + v);
                    e.times.push_back(t);
                }
            }
            if (e.path.empty()) return fail(1, "Option " + arg + " needs a file: " + v);
            o.effects.push_back(e);
        } else if (arg == "-b" || arg == "--buffer") {
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(v.c_str(), &end, 10);
            // The digit test is needed because strtoul skips spaces and accepts a minus sign,
            // wrapping the result. An odd size would split a 16-bit sample.
            if (v.empty() || !std::isdigit((unsigned char)v[0]) || *end != '\0' || errno != 0 || n < 2 ||
                n > kMaxBuffer || n % 2 != 0)
                return fail(1, "Buffer size must be an even number of bytes from 2 to 1048576: " + v);
            o.buffer = n;
        } else if (arg == "-t" || arg == "--seconds") {
            if (!parse_seconds(v, o.seconds) || o.seconds <= 0.0)
                return fail(1, "Length must be seconds above 0 and at most 3600: " + v);
        } else if (arg == "-f" || arg == "--fade") {
            const size_t comma = v.find(',');
            // Without a comma, substr takes the whole text and fade_length keeps its default.
            bool ok = parse_seconds(v.substr(0, comma), o.fade_at);
            if (ok && comma != std::string::npos)
                ok = parse_seconds(v.substr(comma + 1), o.fade_length) && o.fade_length > 0.0;
            if (!ok) return fail(1, "Fade is a start and an optional length in seconds, as in 10,2.5: " + v);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail(1, "Unknown option: " + arg + " (zekplay --help lists the options)");
        } else if (!o.out.empty()) {
            return fail(1, "More than one output file: " + o.out + " and " + arg);
        } else {
            o.out = arg;
        }
    }
    // Help returns before the checks below, so it needs no output file; a bad option anywhere on
    // the line has already failed in the loop.
    if (o.help) return 0;
    if (o.out.empty()) return fail(1, "No output file given (zekplay --help lists the options)");
    if (o.no_score && !o.score_path.empty()) return fail(1, "--score and --no-score exclude each other");
    if (o.effects.size() > 256) return fail(1, "At most 256 effects, one per slot");
    return 0;
}

// Stores the low 16 bits, low byte first, whatever the machine's own byte order: 22050 (0x5622)
// becomes 22 56.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The canonical 44-byte header: RIFF, a 16-byte fmt chunk, then data.
bool write_wav_header(FILE* f, uint32_t data_bytes)
{
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // This size leaves out its own field and the tag before it: 44 - 8 = 36 header bytes plus the
    // data, so 4096 data bytes give 4132.
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);          // PCM
    put16(h + 22, 1);          // mono
    put32(h + 24, kRate);
    put32(h + 28, 2 * kRate);  // bytes per second
    put16(h + 32, 2);          // bytes per sample frame
    put16(h + 34, 16);         // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

// One request to start a slot; an effect given three times yields three of these with the same
// slot.
struct Start {
    uint64_t at;  // sample
    int slot;
};

}  // namespace

// The engine is left holding pointers to this function's score and samples, so zekbuf() must not
// run after the return until the engine has been set up again.
int zekplay(int argc, char** argv)
{
    Options o;
    if (const int status = parse(argc, argv, o)) return status;
    if (o.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }

    // Read and check every input before the output is touched.
    std::vector<_NOTE> score;
    bool demo = false;
    Demo built_in;
    std::string err;
    if (!o.score_path.empty()) {
        if (!load_score(o.score_path, score, err)) return fail(2, err);
    } else if (!o.no_score) {
        built_in = demo_score();
        score = built_in.score;
        demo = true;
    }
    // Sized once up front and kept until the return, because load_slot stores a pointer to the
    // samples rather than a copy.
    std::vector<std::vector<uint8_t>> effect_data(o.effects.size());
    for (size_t i = 0; i < o.effects.size(); ++i)
        if (!load_effect(o.effects[i].path, effect_data[i], err)) return fail(2, err);

    // The game's setup: tone tables, slots, the score.
    build_tone_tables();
    // Has to come before load_slot and start_score, since it clears the slots and the score state
    // they fill in.
    reset_engine();
    std::vector<Start> starts;
    for (size_t i = 0; i < o.effects.size(); ++i) {
        load_slot(int(i), effect_data[i]);
        for (double t : o.effects[i].times) starts.push_back(Start{to_samples(t), int(i)});
    }
    // In time order, the render loop needs just one index, next_start, to find what is due.
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.at < b.at; });
    if (!score.empty()) start_score(score.data(), kStartMvol);

    // No render reaches this sample, so without a fade option or the demo the fade below does not
    // start.
    uint64_t fade_at = UINT64_MAX;
    uint64_t fade_length = 0;
    if (o.fade_at >= 0.0) {
        fade_at = to_samples(o.fade_at);
        fade_length = to_samples(o.fade_length);
    } else if (demo) {
        fade_at = built_in.fade_at;
        fade_length = built_in.fade_length;
    }

    FILE* out = std::fopen(o.out.c_str(), "wb");
    if (!out) return fail(3, "Could not open: " + o.out);
    if (!write_wav_header(out, 0)) {
        std::fclose(out);
        return fail(3, "Could not write: " + o.out);
    }

    const bool run_to_end = o.seconds < 0.0;
    // By default 120 s, or 2646000 samples.
    const uint64_t limit = to_samples(run_to_end ? kDefaultLimit : o.seconds);
    const size_t buffer_samples = o.buffer / 2;
    std::vector<int16_t> buffer(buffer_samples);  // int16_t storage keeps zekbuf's samples aligned
    std::vector<uint8_t> bytes(o.buffer);         // the same, little-endian for the file
    uint64_t rendered = 0;
    uint64_t clipped = 0;
    int peak = 0;
    size_t next_start = 0;
    bool write_failed = false;
    bool ended = false;

    // Game requests take effect at buffer boundaries. With the default 2048-sample buffers, an
    // effect at 0.1 s (sample 2205) is not yet due at 0 or 2048 and is started for the buffer at
    // 4096.
    while (rendered < limit) {
        // The game thread's turn, between two buffers: request effects whose
        // time has come and start the fade. The engine takes them up in the
        // next zekbuf() call.
        for (; next_start < starts.size() && starts[next_start].at <= rendered; ++next_start)
            start_effect(starts[next_start].slot);
        // A nonzero fade marks one as already running, which keeps later buffers from restarting
        // it. The volume test also guards the division below.
        if (rendered >= fade_at && _psg.fade == 0 && _psg.mvol > 0) {
            // Uses the volume in force now, which the score may have changed. The demo's 66150
            // samples at volume 16 give 4134 per step.
            const uint64_t period = fade_length / _psg.mvol;  // samples per volume step
            _psg.fcnt = 0;
            // Kept at 1 or more, because 0 means no fade and would let the test above fire again.
            _psg.fade = uint32_t(period > 1 ? period - 1 : 1);
        }

        // The audio output's turn: one buffer.
        const size_t n = size_t(std::min<uint64_t>(buffer_samples, limit - rendered));
        zekbuf(reinterpret_cast<uint8_t*>(buffer.data()), n * 2);
        for (size_t k = 0; k < n; ++k) {
            const int s = buffer[k];
            if (s == 32767 || s == -32768) ++clipped;
            // s is an int, so the magnitude of -32768 does not overflow.
            peak = std::max(peak, std::abs(s));
        }
        for (size_t k = 0; k < n; ++k) put16(&bytes[2 * k], uint16_t(buffer[k]));
        if (std::fwrite(bytes.data(), 1, n * 2, out) != n * 2) {
            write_failed = true;
            break;
        }
        // Counts a buffer after its write has succeeded; the header sizes come from this total.
        rendered += n;

        if (run_to_end) {
            // A score is over once it has parked (its wait reads 0 after a
            // buffer) or its master volume is 0, which freezes it.
            const bool score_over = score.empty() || _psg.waitTime == 0 || _psg.mvol == 0;
            // A start still to come keeps the render going, even through silence.
            bool effects_over = next_start == starts.size();
            for (size_t i = 0; effects_over && i < o.effects.size(); ++i)
                if (effect_busy(int(i))) effects_over = false;
            if (score_over && effects_over) {
                // Tells a natural end from running into the default limit, which the closing
                // message reports.
                ended = true;
                break;
            }
        }
    }

    // The sizes in the header are known only now.
    if (!write_failed)
        write_failed = std::fseek(out, 0, SEEK_SET) != 0 || !write_wav_header(out, uint32_t(rendered * 2));
    // Closing flushes what stdio still holds, so a full disk may show up just here.
    if (std::fclose(out) != 0) write_failed = true;
    if (write_failed) {
        // A cut-off WAV would pass for a short render. Only a file goes,
        // never a device the output was pointed at.
        std::error_code ec;
        // The error_code forms keep a failed check or removal from throwing; the write error is
        // reported either way.
        if (std::filesystem::is_regular_file(o.out, ec)) std::filesystem::remove(o.out, ec);
        return fail(3, "Could not write: " + o.out);
    }

    char level[64];
    // Silence is handled apart because log10(0) has no finite value. Otherwise 32768 is 0 dBFS, so
    // a peak of 16384 prints as -6.0.
    if (peak == 0)
        std::snprintf(level, sizeof level, "peak 0 (silence)");
    else
        std::snprintf(level, sizeof level, "peak %d (%.1f dBFS)", peak, 20.0 * std::log10(peak / 32768.0));
    std::printf("%s: %.2f s, %s, %" PRIu64 " samples clipped%s\n", o.out.c_str(), double(rendered) / kRate, level,
                clipped, run_to_end && !ended ? " (stopped at the 120 s limit; --seconds sets the length)" : "");
    return 0;
}
