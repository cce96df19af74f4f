// SPDX-License-Identifier: Zlib
// zekmml: the score compiler's command line. Reads a file, compiles it, and
// writes the result through a temporary file that is renamed into place, so an
// output is either whole and new or untouched.
#include "zekmml.h"

#include "files.h"
#include "mml.h"
#include "zekhost.h"
#include "zekmml_midi.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: zekmml input.mml output.score | zekmml --c NAME input.mml output.c |\n"
    "       zekmml --h NAME input.mml output.h | zekmml --midi [--loops N] input.mml output.mid |\n"
    "       zekmml --dump input.score [input.mml] | zekmml --levels input.mml   (output - is stdout)\n"
    "       --depfile FILE first: FILE lists the files a compile read, as a Makefile rule for build tools\n";

// 67108864 bytes, or 8388608 records of 8 bytes, so a record count or index in dump fits both
// uint32_t and int. dump's error message spells the 64 MiB out separately: change the two
// together.
constexpr size_t kMaxScoreFile = size_t(64) << 20;  // bytes --dump reads

void fail(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), what.c_str());
}

// With text false the bytes go through files::read instead of files::readText. dump needs that,
// since it compares the file byte for byte with what records() builds.
bool readFile(const std::string& path, size_t limit, std::string& out, bool text = true)
{
    std::string why;
    const bool ok = text ? zek::files::readText(path, limit, out, why) : zek::files::read(path, limit, out, why);
    if (!ok) fail(path, why);
    return ok;
}

// The files an #include names, read as the text is.
zek::mml::ReadFile includes()
{
    // A failure goes back through why and is not printed here, as the lambda has only the compiler
    // to answer to.
    return [](const std::string& path, std::string& text, std::string& why) {
        return zek::files::readText(path, zek::mml::kMaxText, text, why);
    };
}

bool writeStdout(const std::string& data)
{
    // fwrite may do no more than fill stdio's buffer, so a full disk or closed pipe can first show
    // in fflush. Without the flush the run could return 0 for output that never arrived.
    if (std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0) return true;
    fail("-", std::string("cannot write to standard output: ") + std::strerror(errno));
    return false;
}

// Writes data through a temporary file renamed into place; "-" is standard output.
bool writeFile(const std::string& path, const std::string& data)
{
    if (path == "-") return writeStdout(data);
    std::string why;
    const bool ok = zek::files::write(path, data, why);
    if (!ok) fail(path, why);
    return ok;
}

// An output that is a file the run reads (the text, or a file it includes)
// is refused before anything is written.
bool isInput(const std::string& out, const std::vector<std::string>& inputs)
{
    // "-" never matches an input. fail() returns void, so the comma expression reports the clash
    // and then yields true.
    for (const std::string& in : inputs)
        if (out != "-" && zek::files::same(out, in)) return fail(out, zek::files::isTheInput(in)), true;
    return false;
}

// Keys wrap at ZEK_KEYS, so kKeyNames is indexed by 0 to 11 whatever byte a record holds. A k of
// 14 gives octave 14 / 12 + 1 = 2 and name 14 % 12 = 2.
std::string keyName(unsigned key)
{
    const unsigned k = key % ZEK_KEYS;
    return "o" + std::to_string(k / 12 + 1) + " " + zek::mml::kKeyNames[k % 12];
}

// What zekplay plays at @1 to @4: the sets a score names in its first record, or square, triangle, saw, soft.
struct ToneSets {
    // Set numbers count from 1, so readers subtract one before indexing kToneSets.
    uint8_t sets[4] = {1, 2, 3, 4};
    bool named = false;
};

// Needs at least one record, since the sets are named in the first. dump turns an empty file away
// before it gets here.
ToneSets toneSets(const std::vector<_NOTE>& notes)
{
    ToneSets t;
    t.named = zek_tones_named(notes.data(), t.sets);
    return t;
}

// Describes record i for dump's last column. at and jumpsTo hold one entry per record, indexed
// like notes. Cases that need no formatting return at once; the others fill b and leave through
// the last return, which copies it into a string.
std::string eventText(const std::vector<_NOTE>& notes, size_t i, const std::vector<uint64_t>& at, const ToneSets& tones,
                      const std::vector<int>& jumpsTo)
{
    const _NOTE& n = notes[i];
    char b[160];
    switch (n.type) {
    case NOTE_ENV1: std::snprintf(b, sizeof b, "attack %" PRIu32 " samples", n.val); break;
    case NOTE_ENV2: std::snprintf(b, sizeof b, "release %" PRIu32 " samples", n.val); break;
    case NOTE_VOL: std::snprintf(b, sizeof b, "volume %" PRIu32, n.val); break;
    case NOTE_MVOL: std::snprintf(b, sizeof b, "master volume %" PRIu32, n.val); break;
    case NOTE_KEYON: {
        // op2 counts from 0 and can be any byte in a dumped file. Capping it at 3 keeps the index
        // inside sets: an op2 of 7 is listed as @4.
        const int slot = std::min(n.op2, uint8_t(3));
        std::snprintf(b, sizeof b, "key on %u (%s), @%d %s", n.op3, keyName(n.op3).c_str(), slot + 1,
                      zek::mml::kToneSets[tones.sets[slot] - 1]);
        break;
    }
    case NOTE_KEYOFF: return "key off";
    case NOTE_WAIT: return n.val ? "wait " + std::to_string(n.val) : "end";
    case NOTE_PDOWN:
        if (!n.val) return "pitch-down off";
        // The sum is made in 64 bits: a val of 4294967295 prints as 4294967296, where 32 bits
        // would wrap to 0.
        std::snprintf(b, sizeof b, "pitch-down a key every %" PRIu64 " samples", uint64_t(n.val) + 1);
        break;
    case NOTE_JUMP:
        // The sample shown is read from at[val + 1], so that index has to exist. Widening the sum
        // matters for a val of 4294967295: in 32 bits it would wrap to 0, pass the test and show
        // the sample of record 0.
        if (n.val + uint64_t(1) < at.size())
            std::snprintf(b, sizeof b, "jump to record %" PRIu32 " (sample %" PRIu64 ")", n.val, at[n.val + 1]);
        else
            std::snprintf(b, sizeof b, "jump to record %" PRIu32 " (outside the score)", n.val);
        break;
    case NOTE_NOP:
        // Several meanings share NOTE_NOP, and the order of the tests decides between them: tone
        // sets in record 0, then the target of a jump, then a beat map field.
        if (i == 0 && tones.named) {
            std::string text = "tone sets:";
            for (int k = 0; k < 4; ++k)
                text += std::string(k ? "," : "") + " @" + std::to_string(k + 1) + " " +
                        zek::mml::kToneSets[tones.sets[k] - 1];
            return text;
        }
        if (jumpsTo[i] >= 0) return "loop point (record " + std::to_string(jumpsTo[i]) + " jumps back here)";
        // The limit of 6 matches the seven entries of kFields; a new field needs both changed.
        if (n.op1 == ZEK_BEATS_MARK && n.op2 <= 6) {
            static const char* const kFields[] = {"first beat's sample",
                                                  "its fraction's numerator",
                                                  "its fraction's denominator",
                                                  "samples a beat, numerator",
                                                  "samples a beat, denominator",
                                                  "loop start",
                                                  "loop length"};
            std::snprintf(b, sizeof b, "beat map: %s %" PRIu32, kFields[n.op2], n.val);
            // Fields 0 and 1 carry a second value in op3. Adding a std::string to b makes the sum
            // a string, so the length of b does not limit it.
            if (n.op2 == 0) return b + (", beats a bar " + std::to_string(n.op3));
            if (n.op2 == 1) return b + (", beat of the bar " + std::to_string(n.op3));
            return b;
        }
        return "nothing";
    default: std::snprintf(b, sizeof b, "type %u (undefined: parks the score)", n.type);
    }
    return b;
}

// A score file that is text: most likely the .mml itself.
bool looksLikeText(const std::string& file)
{
    // A score file opens with its first record's type, as records() writes it, so a first byte
    // from 1 to NOTE_NOP settles the matter before the text test.
    if (file.empty() || (file[0] >= 1 && file[0] <= NOTE_NOP)) return false;
    // The first 512 bytes are enough of a sample. Any val below 16777216 leaves a zero byte in its
    // record, which fails here. The unsigned cast keeps UTF-8 bytes of 0x80 and up, negative where
    // char is signed, from counting as control characters.
    for (const char c : file.substr(0, 512))
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

// Lists a score file, one line a record. With a source it also compiles that and shows the line
// each record came from. Returns 0, or 2 for input it cannot list.
int dump(const std::string& path, const std::string& source)
{
    std::string file;
    if (!readFile(path, kMaxScoreFile, file, false)) return 2;
    if (file.size() > kMaxScoreFile) {
        fail(path, "larger than 64 MiB");
        return 2;
    }
    // Tested before the size, so that an .mml given by mistake gets this advice and not a
    // complaint about 8-byte records.
    if (looksLikeText(file)) {
        fail(path, "text, not a score file: compile it first (zekmml " + path + " song.score), then dump that");
        return 2;
    }
    // Zero is a multiple of 8, so the empty file needs its own test.
    if (file.empty() || file.size() % 8) {
        fail(path, "not a whole number of 8-byte records (" + std::to_string(file.size()) + " bytes)");
        return 2;
    }
    std::vector<_NOTE> notes(file.size() / 8 + 1);  // and the closing wait zek_score_records adds
    zek_score_records(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size() / 8), notes.data());
    // The added wait is not in the file. Dropping it makes the indices those of the file's own
    // records: 24 bytes take 4 slots, then leave 3.
    notes.pop_back();
    zek::mml::Score score;
    if (!source.empty()) {
        if (const int status = zekmmlCompile(source, score)) return status;
        // score.origins is indexed below by the file's record numbers, which holds only if both
        // scores are the same, byte for byte.
        if (zek::mml::records(score.notes) != file) {
            fail(path, "not what " + source + " compiles to now: compile it again to see its lines");
            return 2;
        }
    }
    std::vector<uint64_t> at(notes.size());  // sample at which each record is read, in file order
    std::vector<int> jumpsTo(notes.size(), -1);
    uint64_t now = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        // Stored before the record's own wait is added: a wait of 100 in record 0 leaves record 0
        // at sample 0 and puts record 1 at 100. Jumps are not followed. Where several jumps share
        // a target, the last one is kept.
        at[i] = now;
        if (notes[i].type == NOTE_WAIT) now += notes[i].val;
        if (notes[i].type == NOTE_JUMP && notes[i].val < notes.size()) jumpsTo[notes[i].val] = int(i);
    }
    const ToneSets tones = toneSets(notes);
    std::printf("%10s %10s %3s %5s  %s\n", "sample", "seconds", "ch", "line", "event");
    for (size_t i = 0; i < notes.size(); ++i) {
        const _NOTE& n = notes[i];
        const bool channel = n.type == NOTE_ENV1 || n.type == NOTE_ENV2 || n.type == NOTE_VOL || n.type == NOTE_KEYON ||
                             n.type == NOTE_KEYOFF || n.type == NOTE_PDOWN;
        // Channels 0 to 25 show as A to Z, higher ones as numbers. Other record types do not use
        // op1 as a channel and show a dash.
        const std::string ch = !channel ? "-" : n.op1 < 26 ? std::string(1, char('A' + n.op1)) : std::to_string(n.op1);
        std::string line = "-";
        // origins is empty when no source was given, and a line of 0 means the record has none to
        // show. File 0 prints the bare line number; other files are named in front of it.
        if (!score.origins.empty() && score.origins[i].line) {
            const zek::mml::Origin& o = score.origins[i];
            line = (o.file ? score.files[size_t(o.file)] + ":" : std::string()) + std::to_string(o.line);
        }
        std::printf("%10" PRIu64 " %10.4f %3s %5s  %s\n", at[i], double(at[i]) / ZEK_RATE, ch.c_str(), line.c_str(),
                    eventText(notes, i, at, tones, jumpsTo).c_str());
    }
    return 0;
}

// "output: inputs..." in Makefile syntax, which Make and Ninja read: a
// space, '#' and '$' escaped as both read them.
std::string dependencyRule(const std::string& output, const std::vector<std::string>& inputs)
{
    const auto escaped = [](const std::string& path) {
        std::string e;
        for (const char c : path) {
            if (c == ' ' || c == '#') e += '\\';
            if (c == '$') e += '$';
            e += c;
        }
        return e;
    };
    std::string rule = escaped(output) + ":";
    for (const std::string& in : inputs) rule += " \\\n  " + escaped(in);
    return rule + "\n";
}

// The output, then the dependency file naming what made it, when asked for.
int writeOutputs(const std::string& out, const std::string& data, const std::string& depfile,
                 const std::vector<std::string>& inputs)
{
    // The output goes first, so a failed one leaves the dependency file unwritten. If only the
    // dependency file fails, the status is still 3, though the output is already in place.
    if (!writeFile(out, data)) return 3;
    if (!depfile.empty() && !writeFile(depfile, dependencyRule(out, inputs))) return 3;
    return 0;
}

}  // namespace

// A file that cannot be read leaves score as it was. Once compiled, score is replaced even if
// there were errors, so callers must check the status before using its notes.
int zekmmlCompile(const std::string& path, zek::mml::Score& score)
{
    std::string text;
    if (!readFile(path, zek::mml::kMaxText, text)) return 2;
    score = zek::mml::compile(text, path, includes());
    for (const zek::mml::Error& e : score.errors) std::fprintf(stderr, "%s\n", zek::mml::format(path, e).c_str());
    return score.errors.empty() ? 0 : 2;
}

int zekmml(int argc, char** argv)
{
    std::string depfile;
    // After the shift argv[0] is FILE and argv[1] the first real argument, so the tests below
    // count arguments as if the option had not been given: 5 become 3.
    if (argc > 3 && std::string(argv[1]) == "--depfile") {
        depfile = argv[2];
        argv += 2;  // argv[0] is not read
        argc -= 2;
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (!depfile.empty() && (first == "--dump" || first == "--levels" || first == "--midi")) {
        std::fputs(kUsage, stderr);  // only a compile reads the files a build depends on
        return 1;
    }
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if ((argc == 3 || argc == 4) && first == "--dump") return dump(argv[2], argc == 4 ? argv[3] : "");
    if (argc == 3 && first == "--levels") return zekmmlLevels(argv[2]);
    zek::mml::Score score;
    if (argc == 5 && (first == "--c" || first == "--h")) {
        // Checked before any file is read, since NAME is pasted into the generated C as an
        // identifier.
        const std::string name = argv[2], problem = zek::mml::cNameProblem(name);
        if (!problem.empty()) {
            std::fprintf(stderr, "zekmml: error: %s, not '%s'\n", problem.c_str(), name.c_str());
            return 1;
        }
        if (isInput(argv[4], {argv[3]})) return 2;
        if (const int status = zekmmlCompile(argv[3], score)) return status;
        // The second check covers included files, which are known only after compiling. The first
        // one spares a compile when the output is the input itself.
        if (isInput(argv[4], score.files)) return 2;
        // The header uses nothing from the notes, yet the score is compiled for it too: a broken
        // score yields no header, and score.files feeds the dependency rule.
        const std::string text =
            first == "--c" ? zek::mml::cSource(name, argv[3], score.notes) : zek::mml::cHeader(name, argv[3]);
        return writeOutputs(argv[4], text, depfile, score.files);
    }
    if (first == "--midi" && (argc == 4 || (argc == 6 && std::string(argv[2]) == "--loops"))) {
        const std::string n = argc == 6 ? argv[3] : "1";
        char* end = nullptr;
        const long loops = std::strtol(n.c_str(), &end, 10);
        // For an empty string strtol stops at the terminator, so *end alone would not catch it;
        // *end does catch "3x". Numbers too big for long come back as LONG_MAX or LONG_MIN and
        // fail the range.
        if (n.empty() || *end || loops < 1 || loops > 999) {
            std::fprintf(stderr, "zekmml: error: --loops takes a number from 1 to 999, not '%s'\n", n.c_str());
            return 1;
        }
        // Counting from the end finds input and output both with and without --loops N.
        if (isInput(argv[argc - 1], {argv[argc - 2]})) return 2;
        return zekmmlMidi(argv[argc - 2], argv[argc - 1], int(loops));
    }
    // A first argument starting with a dash is never taken as an input, so a mistyped option ends
    // in the usage text.
    if (argc == 3 && first.compare(0, 1, "-") != 0) {
        if (isInput(argv[2], {argv[1]})) return 2;
        if (const int status = zekmmlCompile(argv[1], score)) return status;
        if (isInput(argv[2], score.files)) return 2;
        return writeOutputs(argv[2], zek::mml::records(score.notes), depfile, score.files);
    }
    std::fputs(kUsage, stderr);
    return 1;
}
