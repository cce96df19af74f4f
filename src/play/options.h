// SPDX-License-Identifier: Zlib
// zekplay's command line.
#ifndef ZEKPLAY_OPTIONS_H
#define ZEKPLAY_OPTIONS_H

#include <string>
#include <vector>

namespace play {

extern const char kHelp[];

struct EffectArg {
    std::string path;
    std::vector<double> times;  // seconds at which it starts
};

struct Options {
    bool help = false;
    bool live = false;      // play through the audio device
    bool keys = false;      // with live: effects on keys, until q
    std::string scorePath;  // empty: the demo
    bool noScore = false;
    std::vector<EffectArg> effects;
    unsigned long buffer = 4096;  // bytes per render
    double seconds = -1.0;        // below 0: run to the end
    double fadeAt = -1.0;         // below 0: no fade (or the demo's)
    double fadeLength = 3.0;
    std::string out;
};

// Prints "ERROR: message" as one line on stderr and returns status.
int fail(int status, const std::string& message);

// Returns 0, or prints the error and returns 1.
int parse(int argc, char** argv, Options& o);

}  // namespace play

#endif
