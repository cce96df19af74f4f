// SPDX-License-Identifier: Zlib
// The asset parsers and the path loaders built on them: the same checks and
// the same reasons (the loaders add the path), the effect's samples read in
// place, and reasons cut to the room given.
#include "zekhost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the path even when the open fails: the expectation marks the test failed and lets it go
// on. Callers reuse one name for every case, which works because "wb" truncates what the last case
// left, and they remove the file themselves.
std::string writeTemp(const std::string& name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return path;
    // An empty case writes nothing but still leaves a file of zero bytes, created by the open.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// An 8-byte header, the tag and then the length with its high byte first, followed by counting
// bytes. The length written is independent of the bytes that follow, so a case can make them
// disagree: effectFile(4, 2) gives E F F 0, 0 0 0 4, 1 2.
Bytes effectFile(uint32_t length, size_t following)
{
    Bytes b = {'E', 'F', 'F', 0, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    for (size_t i = 0; i < following; ++i) b.push_back(uint8_t(i + 1));
    return b;
}

// Lays each note out as 8 bytes with val low byte first, so 100 becomes 100 0 0 0. Used both ways:
// to build score files, and to turn parsed notes back into bytes that compare with ==.
Bytes records(const std::vector<_NOTE>& notes)
{
    Bytes b;
    for (const _NOTE& n : notes)
        b.insert(b.end(), {n.type, n.op1, n.op2, n.op3, uint8_t(n.val), uint8_t(n.val >> 8), uint8_t(n.val >> 16),
                           uint8_t(n.val >> 24)});
    return b;
}

struct AssetCase {
    const char* name;
    Bytes file;
    const char* reason;  // empty: accepted
};

TEST(HostLoad, EffectsParsedInPlaceAndLoadedWithTheSameChecks)
{
    // Each refused file pins one check. The odd length has just as many bytes behind it, so only
    // its oddness is wrong. The length above the limit has none behind it, so its expected reason
    // also fixes that the limit is tested before the mismatch.
    const AssetCase cases[] = {
        {"two samples", effectFile(4, 4), ""},
        {"no samples", effectFile(0, 0), ""},
        {"shorter than the header", {'E', 'F', 'F', 0, 0, 0, 0}, "Not a sound-effect file (no EFF tag)"},
        {"another tag", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "Not a sound-effect file (no EFF tag)"},
        {"length above what follows", effectFile(4, 2),
         "Sound-effect length 4 does not match the 2 bytes that follow it"},
        {"length below what follows", effectFile(2, 4),
         "Sound-effect length 2 does not match the 4 bytes that follow it"},
        {"odd length", effectFile(3, 3), "Sound-effect length 3 is odd, not whole 16-bit samples"},
        {"length above the limit", effectFile(ZEK_EFFECT_MAX + 2, 0),
         "Sound-effect data above the limit of 268435456 bytes"},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool good = c.reason[0] == '\0';
        char err[200] = "";
        // Neither accepted case expects 99, so a parser that leaves the count unset is caught.
        uint32_t samples = 99;
        const uint8_t* at = zek_parse_effect(c.file.data(), c.file.size(), &samples, err, sizeof err);
        // The result points into the caller's buffer, past the header. With no samples that is the
        // buffer's end, still not null, so an empty effect differs from a refusal.
        EXPECT_EQ(at, good ? c.file.data() + 8 : nullptr);
        EXPECT_EQ(std::string(err), c.reason);
        if (good) {
            // Counted in bytes, whatever the variable's name: two 16-bit samples give 4.
            EXPECT_EQ(samples, c.file.size() - 8);
        }

        const std::string path = writeTemp("zekhost_load.eff", c.file);
        uint32_t size = 99;
        uint8_t* loaded = zek_load_effect(path.c_str(), &size, err, sizeof err);
        // An assertion, because the code below reads through the pointer. Even an effect of size 0
        // must load as non-null.
        ASSERT_EQ(loaded != nullptr, good) << err;
        if (good) {
            // The loaded block holds the samples alone, without the header, and its size is in
            // bytes.
            EXPECT_EQ(Bytes(loaded, loaded + size), Bytes(c.file.begin() + 8, c.file.end()));
        } else {
            EXPECT_EQ(std::string(err), std::string(c.reason) + ": " + path);
        }
        // The caller owns the loaded block; after a refusal this frees null, which does nothing.
        std::free(loaded);
        std::remove(path.c_str());
    }
    char err[200];
    uint32_t size;
    const std::string missing = testing::TempDir() + "zekhost_no_such.eff";
    EXPECT_EQ(zek_load_effect(missing.c_str(), &size, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "Could not open: " + missing + ": " + std::strerror(ENOENT));
    // A folder opens but does not read: the system's reason again.
    const std::string folder = testing::TempDir();
    EXPECT_EQ(zek_load_effect(folder.c_str(), &size, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "Could not read: " + folder + ": " + std::strerror(EISDIR));
}

TEST(HostLoad, ScoresParsedAndLoadedWithTheSameChecks)
{
    // Records are numbered from 0, and a jump to n goes on with record n + 1. So a lone jump to 0
    // reaches the closing wait that the parser appends as record 1, while a jump to 1 would land
    // beyond it and is refused.
    const AssetCase cases[] = {
        {"a note", records({{NOTE_KEYON, 5, 1, 40, 0}, {NOTE_WAIT, 0, 0, 0, 100}}), ""},
        {"endless, every round waits",
         records({{NOTE_NOP, 0, 0, 0, 0}, {NOTE_WAIT, 0, 0, 0, 9}, {NOTE_JUMP, 0, 0, 0, 0}}), ""},
        {"a jump to the closing wait", records({{NOTE_JUMP, 0, 0, 0, 0}}), ""},
        {"empty", {}, "Score file is not a whole number of 8-byte records (0 bytes)"},
        {"a record cut short", Bytes(15, 0), "Score file is not a whole number of 8-byte records (15 bytes)"},
        {"above the limit", Bytes(8 * (size_t(ZEK_SCORE_MAX) + 1), 0), "Score file has more than 1048576 records"},
        {"channel 6", records({{NOTE_WAIT, 0, 0, 0, 1}, {NOTE_VOL, 6, 0, 0, 1}}),
         "Score record 1 names channel 6 (channels are 0 to 5)"},
        {"a jump past the end", records({{NOTE_JUMP, 0, 0, 0, 1}}), "Score record 0 jumps to 1, outside the score"},
        {"a loop without a wait behind one with",
         records({{NOTE_WAIT, 0, 0, 0, 5}, {NOTE_NOP, 0, 0, 0, 0}, {NOTE_NOP, 0, 0, 0, 0}, {NOTE_JUMP, 0, 0, 0, 1}}),
         "Score loops forever without a wait, through record 2"},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool good = c.reason[0] == '\0';
        char err[200] = "";
        uint32_t count = 0;
        _NOTE* parsed = zek_parse_score(c.file.data(), c.file.size(), &count, err, sizeof err);
        ASSERT_EQ(parsed != nullptr, good) << err;
        EXPECT_EQ(std::string(err), c.reason);

        const std::string path = writeTemp("zekhost_load.score", c.file);
        uint32_t loadedCount = 0;
        _NOTE* loaded = zek_load_score(path.c_str(), &loadedCount, err, sizeof err);
        ASSERT_EQ(loaded != nullptr, good) << err;
        if (good) {
            // Two records in the file, 16 bytes, give a count of 3. This also keeps count - 1
            // below from wrapping.
            ASSERT_EQ(count, c.file.size() / 8 + 1);  // the closing wait of 0 counted
            EXPECT_EQ(loadedCount, count);
            EXPECT_EQ(records(std::vector<_NOTE>(loaded, loaded + count)),
                      records(std::vector<_NOTE>(parsed, parsed + count)));
            EXPECT_EQ(records({loaded[count - 1]}), records({{NOTE_WAIT, 0, 0, 0, 0}}));
        } else {
            EXPECT_EQ(std::string(err), std::string(c.reason) + ": " + path);
        }
        // Parsed and loaded scores are separate blocks, each freed by the caller.
        std::free(parsed);
        std::free(loaded);
        std::remove(path.c_str());
    }
}

TEST(HostLoad, ReportsOnlyIntoTheRoomGiven)
{
    const std::string path = testing::TempDir() + "zekhost_spin.score";
    // The jump to 0 goes on with record 1, which is the jump itself, so it spins without ever
    // waiting.
    const uint8_t spin[] = {NOTE_NOP, 0, 0, 0, 0, 0, 0, 0, NOTE_JUMP, 0, 0, 0, 0, 0, 0, 0};
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(spin, 1, sizeof spin, f);
    std::fclose(f);

    uint32_t count = 0;
    char err[200];
    EXPECT_EQ(zek_load_score(path.c_str(), &count, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "Score loops forever without a wait, through record 1: " + path);
    // Room includes the terminator: 1 leaves an empty string, 20 leaves the 19 characters "Score
    // loops forever", and 50 cuts inside the reason, before the path.
    for (size_t room : {size_t(0), size_t(1), size_t(20), size_t(50)}) {
        // The 8 extra bytes keep the guard byte at small[room] inside the vector, even for a room
        // of 0.
        std::vector<char> small(room + 8, 'x');
        EXPECT_EQ(zek_load_score(path.c_str(), &count, small.data(), room), nullptr);
        // With no room not even a terminator is written, so reading a string here would run off
        // the end of the x's.
        if (room > 0) {
            EXPECT_EQ(std::string(small.data()), std::string(err).substr(0, room - 1));
        }
        EXPECT_EQ(small[room], 'x');  // nothing written past the room
    }
    // A null buffer is accepted when the room is 0, for callers that want no reason.
    EXPECT_EQ(zek_load_score(path.c_str(), &count, nullptr, 0), nullptr);
    std::remove(path.c_str());
}

}  // namespace
