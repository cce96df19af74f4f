// SPDX-License-Identifier: Zlib
#include "options.h"

#include "zemint.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace play {

// Turns the command line into an Options, or into one error line and status 1. parse walks argv
// once, splits values from option names, converts and range-checks each value where it is met, and
// leaves the rules about combinations until all arguments have been seen. Times go through
// parseSeconds and errors leave through fail, so a caller can return the result directly. The
// ranges named in the messages and in the help text are written out by hand and must be kept in
// step with the checks.
const char kHelp[] = "usage: zekplay [options] OUT.wav\n"
                     "       zekplay --live [--keys] [options]\n"
                     "Renders a score and sound effects through the zek engine into OUT.wav\n"
                     "(22050 Hz, mono, 16-bit, the form zekwav reads back), or plays them.\n"
                     "\n"
                     "  -s, --score FILE          play FILE: a text score in the score language if\n"
                     "                            its name ends in .mml (as zekmml compiles it),\n"
                     "                            else raw 8-byte score records (type, channel,\n"
                     "                            tone set, key, 32-bit little-endian value);\n"
                     "                            default: the built-in demo tune (demo.mml)\n"
                     "      --no-score            play no score, only the effects\n"
                     "  -e, --effect FILE[@T,..]  load a sound-effect file written by zekwav, or a\n"
                     "                            recipe if its name ends in .sfx (synthesized as\n"
                     "                            zeksfx does), into the next slot and start it at\n"
                     "                            each time T, in seconds (default 0); it sounds\n"
                     "                            from the sample at T, whatever the buffer size\n"
                     "  -b, --buffer BYTES        bytes per zekbuf call, even (default 4096)\n"
                     "  -t, --seconds S           render exactly S seconds; default: until the score\n"
                     "                            has ended or faded out and no effect is playing,\n"
                     "                            at most 120 seconds\n"
                     "  -f, --fade T[,LEN]        at T seconds fade the score out over LEN seconds\n"
                     "                            (default 3); the demo fades after its second round\n"
                     "      --live                play through the audio device (SDL2) instead of\n"
                     "                            writing OUT.wav: the same samples, in real time\n"
                     "      --keys                with --live, audition: the effects are on keys 1\n"
                     "                            to 9 (one without times waits for its key), r reads\n"
                     "                            their files again (and synthesizes the recipes),\n"
                     "                            space pauses, q quits; runs until q, or for -t\n"
                     "                            seconds\n"
                     "  -h, --help                show this help\n"
                     "\n"
                     "The tone tables are @1 to @4 (a record's tone byte 0 to 3): @1 square, @2\n"
                     "triangle, @3 sawtooth, @4 soft, unless the score names other sets for them\n"
                     "(#tones in a text score; the fifth set is noise). Keys 0 to 84 play C1 to C8\n"
                     "(key 45 is A4, 440 Hz). The master volume starts at 16.\n"
                     "Prints one line: the file (or \"live\"), its length, the peak level and how\n"
                     "many samples sit at the clamp (32767 or -32768). Errors go to standard error,\n"
                     "one line each; a text score's or a recipe's as FILE:LINE:COL: error: ...,\n"
                     "all of them.\n"
                     "Exit status: 0 done, 1 bad command line or no live playback built in, 2 bad\n"
                     "input file, 3 output not written or no audio device, 130 after Ctrl-C.\n";

namespace {

// Inclusive. At 22050 Hz this is 79,380,000 samples or 158,760,000 bytes, which still fits the
// 32-bit byte count that goes into the WAV header.
constexpr double kMaxSeconds = 3600.0;
constexpr unsigned long kMaxBuffer = 1 << 20;

// The test of the first character refuses what strtod would take: a sign, leading blanks, "inf"
// and "nan". So a parsed time is never negative, and the -1 defaults in Options keep meaning "not
// given". A lone "." passes that test but fails at *end, as nothing was converted. errno is
// cleared first because strtod sets it on a range error but does not reset it on success. out may
// be overwritten even when the result is false.
bool parseSeconds(const std::string& text, double& out)
{
    if (text.empty() || !(std::isdigit((unsigned char)text[0]) || text[0] == '.')) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(out) && out <= kMaxSeconds;
}

}  // namespace

// The message is an argument, not the format, so a % in a file name prints as it is.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return status;
}

// Stops at the first error, with the options before it already stored, so o is usable only when 0
// comes back. A repeated option overwrites the earlier value, except -e, which adds a slot each
// time.
int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        // Only long options are split at "=": --buffer=512 becomes --buffer and 512, while -b=512
        // stays whole and ends as an unknown option. has_value keeps an empty value, as in
        // --score=, apart from no value at all.
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_value = true;
            }
        }
        // Without an attached value this advances the loop's own i, so the next argument is
        // consumed whatever it looks like: -s --live takes "--live" as the score path.
        auto take = [&](std::string& v) {
            if (has_value) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        // An option that takes a value must be listed here as well as in the chain below, or its
        // branch sees an empty v.
        const bool takesValue = arg == "-s" || arg == "--score" || arg == "-e" || arg == "--effect" || arg == "-b" ||
                                arg == "--buffer" || arg == "-t" || arg == "--seconds" || arg == "-f" ||
                                arg == "--fade";
        std::string v;
        if (takesValue && !take(v)) return fail(1, "Option " + arg + " needs a value");
        if (!takesValue && has_value) return fail(1, "Option " + arg + " takes no value");

        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--live") {
            o.live = true;
        } else if (arg == "--keys") {
            o.keys = true;
        } else if (arg == "-s" || arg == "--score") {
            o.scorePath = v;
        } else if (arg == "--no-score") {
            o.noScore = true;
        } else if (arg == "-e" || arg == "--effect") {
            EffectArg e;
            const size_t at = v.rfind('@');
            e.path = v.substr(0, at);
            if (at != std::string::npos) {
                // The added comma lets the loop treat the last time like the others: "1.5,4"
                // becomes "1.5,4," and gives 1.5 and 4. An empty piece, as in "1,,4" or after a
                // bare @, is refused by parseSeconds.
                std::string times = v.substr(at + 1) + ",";
                for (size_t from = 0, comma; (comma = times.find(',', from)) != std::string::npos; from = comma + 1) {
                    double t;
                    if (!parseSeconds(times.substr(from, comma - from), t))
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
            // strtoul would accept "-2" and wrap it to a huge number, hence the digit test. The
            // size must be even because planFrom halves it to get 16-bit samples per block; at
            // least 2 keeps a block from being empty.
            if (v.empty() || !std::isdigit((unsigned char)v[0]) || *end != '\0' || errno != 0 || n < 2 ||
                n > kMaxBuffer || n % 2 != 0)
                return fail(1, "Buffer size must be an even number of bytes from 2 to 1048576: " + v);
            o.buffer = n;
        } else if (arg == "-t" || arg == "--seconds") {
            // parseSeconds lets 0 through, but a length of 0 is refused here.
            if (!parseSeconds(v, o.seconds) || o.seconds <= 0.0)
                return fail(1, "Length must be seconds above 0 and at most 3600: " + v);
        } else if (arg == "-f" || arg == "--fade") {
            // For "10,2.5" the fade starts at 10 and lasts 2.5 seconds; for "10" the length is
            // left as it was. The start may be 0, the length may not.
            const size_t comma = v.find(',');
            bool ok = parseSeconds(v.substr(0, comma), o.fadeAt);
            if (ok && comma != std::string::npos)
                ok = parseSeconds(v.substr(comma + 1), o.fadeLength) && o.fadeLength > 0.0;
            if (!ok) return fail(1, "Fade is a start and an optional length in seconds, as in 10,2.5: " + v);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail(1, "Unknown option: " + arg + " (zekplay --help lists the options)");
        } else if (!o.out.empty()) {
            return fail(1, "More than one output file: " + o.out + " and " + arg);
        } else {
            // A lone "-" also lands here, as an ordinary file name.
            o.out = arg;
        }
    }
    // Help comes before the combination checks, so --help alone needs no output file. A malformed
    // option still fails, even after --help, because the loop has run through all the arguments.
    if (o.help) return 0;
    if (o.keys && !o.live) return fail(1, "--keys plays through the audio device: add --live");
    if (o.live && !o.out.empty()) return fail(1, "--live plays through the audio device, not into a file: " + o.out);
    if (!o.live && o.out.empty()) return fail(1, "No output file given (zekplay --help lists the options)");
    if (o.noScore && !o.scorePath.empty()) return fail(1, "--score and --no-score exclude each other");
    if (o.effects.size() > ZEK_SLOTS) return fail(1, "At most " + std::to_string(ZEK_SLOTS) + " effects, one per slot");
    // An effect without times starts at once, or, for an audition, at its key.
    for (EffectArg& e : o.effects)
        if (e.times.empty() && !o.keys) e.times.push_back(0.0);
    return 0;
}

}  // namespace play
