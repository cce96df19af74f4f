// SPDX-License-Identifier: Zlib
// zekmidi: the MIDI to MML conversion's command line. Reads the file, converts
// it, tells every warning on standard error and writes the text through a
// temporary file renamed into place.
#include "zekmidi.h"

#include "files.h"
#include "midi.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a command line into conversion options and two file names, then carries one conversion
// from input bytes to output text. Arguments are read left to right in a single pass, and a bad
// one ends the run with status 1 before the input is read. From there the order matters: the two
// names are compared, the input is read and converted in memory, and the output is written last,
// so a failure on the way returns 2 with the output untouched.
const char kUsage[] =
    "usage: zekmidi [--grid N] [--drums] [--map A=SRC,...] [--headroom DB] [--verbose] input.mid output.mml\n";

const char kHelp[] = "Converts a Standard MIDI File (format 0 or 1) into a score for zekmml.\n"
                     "  --grid N   times go to a whole note / N, 1 to 192 (default: the coarsest of 4, 8, 12, 16, 24,\n"
                     "             32, 48, 64, 96, 192 that holds the file's times)\n"
                     "  --drums    channel 10 on a track of its own, as short hits (default: left out)\n"
                     "  --map A=SRC,...  which MIDI track (N or tN, from 1) or channel (cN) plays on each letter\n"
                     "             (default: each track of a format 1 file, each channel of format 0, in order);\n"
                     "             A=2+3 merges two sources on one letter\n"
                     "  --headroom DB  the loudest moment at least DB below full scale, 0 to 12 (default 1);\n"
                     "             off: v = 16 (velocity / 127)^2 as it is, clipping or not\n"
                     "  --verbose  every warning of a single event, not the first few of each kind\n";

// Returns the exit status so that a caller can report and leave in one statement. An empty why
// prints the usage line alone, as when a file name is missing.
int usage(const std::string& why)
{
    if (!why.empty()) std::fprintf(stderr, "zekmidi: error: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 1;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name comes back:
// "a/b.mid" gives "b.mid" and "b.mid" stays as it is.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

int zekmidi(int argc, char** argv)
{
    zek::midi::Options options;  // grid 0: chosen
    std::string files[2];
    int nfiles = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--drums") {
            options.drums = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--headroom") {
            if (i + 1 == argc) return usage(a + " needs a value");
            const std::string v = argv[++i];
            char* end = nullptr;
            // -1 stands for off, a value the range check below keeps anyone from typing as a
            // number. For "off" end stays null, so the check must test the word before it looks at
            // *end.
            const double db = v == "off" ? -1 : std::strtod(v.c_str(), &end);
            // *end refuses text after the number, as in "3dB". The range is written as a negated
            // "inside" test so that a NaN, which strtod reads from "nan", is refused too.
            if (v != "off" && (v.empty() || *end || !(db >= 0 && db <= zek::midi::kMaxHeadroom)))
                return usage("--headroom takes dB from 0 to 12, or off, not '" + v + "'");
            options.headroom = db;
        } else if (a == "--grid" || a == "--map") {
            if (i + 1 == argc) return usage(a + " needs a value");
            const std::string v = argv[++i];
            std::string why;
            if (a == "--map" && !zek::midi::parseMap(v, options.map, why)) return usage("--map: " + why);
            if (a == "--grid") {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                // A number too long for strtol comes back as the largest or smallest long, which
                // this range refuses, so the cast to int below cannot lose anything.
                if (v.empty() || *end || n < 1 || n > zek::midi::kMaxGrid)
                    return usage("--grid takes a number from 1 to " + std::to_string(zek::midi::kMaxGrid) + ", not '" +
                                 v + "'");
                options.grid = int(n);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not an option: it falls through and counts as a file name.
            return usage("unknown option " + a);
        } else if (nfiles == 2) {
            return usage("more than two files");
        } else {
            files[nfiles++] = a;
        }
    }
    if (nfiles != 2) return usage("");

    const std::string& in = files[0];
    // Must come before the write at the end, which would otherwise put the score in place of the
    // MIDI file it came from.
    if (zek::files::same(in, files[1])) {
        std::fprintf(stderr, "%s: error: %s\n", files[1].c_str(), zek::files::isTheInput(in).c_str());
        return 2;
    }
    std::string bytes, why;
    if (!zek::files::read(in, zek::midi::kMaxFile, bytes, why)) {
        std::fprintf(stderr, "%s: error: %s\n", in.c_str(), why.c_str());
        return 2;
    }
    options.source = baseName(in);
    const zek::midi::Conversion c = zek::midi::convert(bytes, options);
    if (!c.ok) {
        // An offset of SIZE_MAX marks an error that belongs to no byte of the file, so no place is
        // printed.
        const std::string at = c.error.offset == SIZE_MAX ? "" : "byte " + std::to_string(c.error.offset) + ": ";
        std::fprintf(stderr, "%s: error: %s%s\n", in.c_str(), at.c_str(), c.error.what.c_str());
        return 2;
    }
    for (const std::string& w : c.warnings) std::fprintf(stderr, "%s: warning: %s\n", in.c_str(), w.c_str());
    if (c.peak)
        std::fprintf(stderr, "%s: peak %.1f dB of full scale (v %d at once, v = %g (velocity / 127)^2)\n", in.c_str(),
                     c.peakDb, c.peak, c.scale);
    if (!zek::files::write(files[1], c.text, why)) {
        std::fprintf(stderr, "%s: error: %s\n", files[1].c_str(), why.c_str());
        return 3;
    }
    return 0;
}
