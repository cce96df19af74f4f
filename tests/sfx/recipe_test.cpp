// SPDX-License-Identifier: Zlib
// Recipes as text: values and units read, every error at its place, the
// text written back, presets and mutation.
#include "sfx_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses a text that must be free of errors. The first message is read only when there is one, as
// the array is not filled otherwise.
ZekSfxRecipe parse(const std::string& text)
{
    ZekSfxRecipe r;
    ZekSfxError e[4];
    const int n = zek_sfx_parse(text.data(), text.size(), &r, e, 4);
    EXPECT_EQ(n, 0) << text << "\n" << (n ? e[0].message : "");
    return r;
}

// "LINE:COL: message" for each error.
std::vector<std::string> errors(const std::string& text)
{
    ZekSfxRecipe r;
    // The first call has no room for errors and returns how many there are; the second fills an
    // array of exactly that size and must return the same count.
    std::vector<ZekSfxError> e(size_t(zek_sfx_parse(text.data(), text.size(), &r, nullptr, 0)));
    EXPECT_EQ(zek_sfx_parse(text.data(), text.size(), &r, e.data(), int(e.size())), int(e.size()));
    std::vector<std::string> out;
    for (const ZekSfxError& x : e)
        out.push_back(std::to_string(x.line) + ":" + std::to_string(x.col) + ": " + x.message);
    return out;
}

// The recipe as text, with an optional comment on top. zek_sfx_write returns the length of the
// whole text, so a result below the buffer's size shows that nothing was cut off.
std::string written(const ZekSfxRecipe& r, const char* comment = nullptr)
{
    char text[ZEK_SFX_WRITE_MAX];
    const size_t n = zek_sfx_write(&r, comment, text, sizeof text);
    EXPECT_LT(n, sizeof text);
    return text;
}

// Compares the bytes of the whole struct, so a parameter that changed unasked shows up as well.
bool same(const ZekSfxRecipe& a, const ZekSfxRecipe& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The loops below run over these names. Each must be one that zek_sfx_preset accepts, and the list
// is not taken from the library, so a new preset has to be added by hand.
const char* const kPresets[] = {"coin", "laser", "explosion", "powerup", "hurt", "jump", "blip", "random"};

TEST(Recipe, ReadsValuesInTheirUnits)
{
    // Frequencies are held in hundredths of a hertz and times in hundredths of a millisecond: 1.5
    // kHz is 150000 and 0.25 s is 25000. A third decimal is rounded, 880.004 to 88000 and 880.005
    // to 88001. Words such as "noise" or "on" become plain numbers.
    struct Case {
        const char* text;
        int param;
        int64_t value;  // hundredths of the unit, but the wave and the seed
    } cases[] = {
        {"frequency = 880", ZEK_SFX_FREQUENCY, 88000},
        {"frequency=440.25Hz", ZEK_SFX_FREQUENCY, 44025},
        {"frequency = 1.5 kHz", ZEK_SFX_FREQUENCY, 150000},
        {"frequency = 1 KHZ", ZEK_SFX_FREQUENCY, 100000},
        {"frequency = 880.004", ZEK_SFX_FREQUENCY, 88000},
        {"frequency = 880.005", ZEK_SFX_FREQUENCY, 88001},
        {"attack = 0.25 s", ZEK_SFX_ATTACK, 25000},
        {"attack = 12.5ms", ZEK_SFX_ATTACK, 1250},
        {"attack = 0", ZEK_SFX_ATTACK, 0},
        {"sustain = 1.23456 s", ZEK_SFX_SUSTAIN, 123456},
        {"slide = -12.34 st/s", ZEK_SFX_SLIDE, -1234},
        {"slide_accel = +5 st/s2", ZEK_SFX_SLIDE_ACCEL, 500},
        {"volume = -6.02 dB", ZEK_SFX_VOLUME, -602},
        {"duty = 12.5%", ZEK_SFX_DUTY, 1250},
        {"  duty\t=  7.5  ; a comment\r", ZEK_SFX_DUTY, 750},
        {"wave = noise", ZEK_SFX_WAVE, ZEK_SFX_NOISE},
        {"seed = 4294967295", ZEK_SFX_SEED, 4294967295},
        {"lowpass_sweep = -1.5 oct/s", ZEK_SFX_LOWPASS_SWEEP, -150},
        {"phaser_sweep = 2 ms/s", ZEK_SFX_PHASER_SWEEP, 200},
        {"loop = on", ZEK_SFX_LOOP, 1},
        {"loop = off", ZEK_SFX_LOOP, 0},
        {"volume_of = rms", ZEK_SFX_VOLUME_OF, ZEK_SFX_RMS},
        {"sustain_level = 40 %", ZEK_SFX_SUSTAIN_LEVEL, 4000},
        {"slide = -2500 st/s", ZEK_SFX_SLIDE, -250000},
        {"punch = 180", ZEK_SFX_PUNCH, 18000},
    };
    for (const Case& c : cases) {
        ZekSfxRecipe want;
        zek_sfx_defaults(&want);
        // The expected recipe is the default one with a single value changed, so a text that also
        // disturbs another parameter fails.
        want.value[c.param] = c.value;
        EXPECT_TRUE(same(parse(c.text), want)) << c.text;
    }
}

TEST(Recipe, AnEmptyTextIsTheBeep)
{
    ZekSfxRecipe beep;
    zek_sfx_defaults(&beep);
    EXPECT_TRUE(same(parse(""), beep));
    EXPECT_TRUE(same(parse("; nothing but comments\n\n  ; and blank lines\n"), beep));
    EXPECT_EQ(beep.value[ZEK_SFX_WAVE], ZEK_SFX_SQUARE);
    // The default sustain of 100 ms is 2205 samples; the decay of 150 ms is 3307.5, rounded up to
    // 3308.
    EXPECT_EQ(zek_sfx_length(&beep), 2205u + 3308u);
}

TEST(Recipe, ReportsEveryErrorAtItsPlace)
{
    // Places are line and column from 1, at the part that is wrong: in "frequency = 880 ms" the
    // unit starts at column 17. A missing value is reported where it would begin, which may be
    // just past the end of the text. The last row gives its length explicitly, because a zero byte
    // inside the literal would otherwise end the string; the message shows that byte as '?'.
    struct Case {
        std::string text;
        std::vector<std::string> errors;
    } cases[] = {
        {"frequncy = 880", {"1:1: unknown name 'frequncy'"}},
        {"frequency 880", {"1:11: expected '=' after frequency"}},
        {"frequency =", {"1:12: frequency has no value"}},
        {"frequency = ; none", {"1:13: frequency has no value"}},
        {"frequency = abc", {"1:13: frequency takes a number, not 'abc'"}},
        {"frequency = 20000", {"1:13: frequency 20000 Hz is out of range: 10 to 11025 Hz"}},
        {"frequency = 20 kHz", {"1:13: frequency 20 kHz is out of range: 10 to 11025 Hz"}},
        {"frequency = 880 ms", {"1:17: 'ms' is not a unit of frequency: Hz or kHz"}},
        {"frequency = 880 Hz x", {"1:20: unexpected 'x' after the value of frequency"}},
        {"frequency = 880 = 3", {"1:17: unexpected '=' after the value of frequency"}},
        {"attack = 10", {"1:12: attack needs a unit: ms or s"}},
        {"duty = 12345678901234567", {"1:8: '12345678901234567' has more than 16 digits"}},
        {"lowpass = -5", {"1:11: lowpass -5 Hz is out of range: 0 to 10000 Hz"}},
        {"phaser_offset = 50 ms", {"1:17: phaser_offset 50 ms is out of range: 0 to 45 ms"}},
        {"wave = sqaure", {"1:8: unknown wave 'sqaure': square, triangle, saw, sine or noise"}},
        {"loop = yes", {"1:8: loop is on or off, not 'yes'"}},
        {"volume_of = loud", {"1:13: volume_of is peak or rms, not 'loud'"}},
        {"punch = 201", {"1:9: punch 201 % is out of range: 0 to 200 %"}},
        {"seed = -1", {"1:8: seed takes a whole number from 0 to 4294967295, not '-1'"}},
        {"seed = 4294967296", {"1:8: seed takes a whole number from 0 to 4294967295, not '4294967296'"}},
        {"= 5", {"1:1: expected a name before '='"}},
        {"frequency = 880\r\nfrequency = 440", {"2:1: frequency is given twice (first on line 1)"}},
        {"frequency = 880\nmin_frequency = 900", {"2:17: min_frequency 900 Hz is not below frequency 880 Hz"}},
        {"attack = 0\nsustain = 0 ms\ndecay = 0.01 ms",
         {"3:9: the effect is empty: attack, sustain and decay add up to less than a sample"}},
        // Every line's error, in order; a check of two values after the
        // errors of the lines that come before it in the text.
        {"volume = 3\nfoo = 1\n\nduty = 0.5",
         {"1:10: volume 3 dB is out of range: -60 to 0 dB", "2:1: unknown name 'foo'",
          "4:8: duty 0.5 % is out of range: 1 to 99 %"}},
        {"min_frequency = 900\nfrequency = 880\nfoo = 1",
         {"1:17: min_frequency 900 Hz is not below frequency 880 Hz", "3:1: unknown name 'foo'"}},
        {std::string(ZEK_SFX_TEXT_MAX + 1, ';'), {"1:65537: the recipe is longer than 65536 bytes"}},
        {std::string("frequency = 880\0\n", 17), {"1:16: '?' is not a unit of frequency: Hz or kHz"}},
    };
    // One of the texts is 65537 semicolons, so a failure prints the first 80 characters at most.
    for (const Case& c : cases) EXPECT_EQ(errors(c.text), c.errors) << c.text.substr(0, 80);
}

// Takes 20 seeds of each preset through writing and parsing and expects the same bytes back, which
// also means that a preset may not hold a value that the text cannot express. The presets must
// pass zek_sfx_check too.
TEST(Recipe, WrittenTextReadsBackTheSame)
{
    for (const char* name : kPresets) {
        for (uint32_t seed = 0; seed < 20; ++seed) {
            ZekSfxRecipe r;
            ASSERT_TRUE(zek_sfx_preset(name, seed, &r));
            const std::string text = written(r, "a comment");
            EXPECT_EQ(text.rfind("; a comment\nwave = ", 0), 0u) << text;
            EXPECT_TRUE(same(parse(text), r)) << text;
            ZekSfxError e;
            EXPECT_EQ(zek_sfx_check(&r, &e), 0) << name << " " << seed << ": " << e.message;
        }
    }
    ZekSfxRecipe beep;
    zek_sfx_defaults(&beep);
    // These six lines are written even when they hold the defaults; the other parameters do not
    // appear in the default recipe's text.
    EXPECT_EQ(written(beep), "wave = square\nfrequency = 440 Hz\nattack = 0 ms\nsustain = 100 ms\ndecay = 150 ms\n"
                             "volume = -6 dB\n");
}

TEST(Recipe, WritingCutsShortLikeSnprintf)
{
    ZekSfxRecipe r;
    zek_sfx_defaults(&r);
    const std::string whole = written(r);
    char small[10];
    // The return value is the length of the whole text although ten bytes take only nine
    // characters and the terminating zero. A caller can tell from it that the text was cut.
    EXPECT_EQ(zek_sfx_write(&r, nullptr, small, sizeof small), whole.size());
    EXPECT_EQ(std::string(small), whole.substr(0, 9));
}

TEST(Recipe, PresetsAreTheSameForASeedAndDifferAcrossSeeds)
{
    for (const char* name : kPresets) {
        ZekSfxRecipe a, b, c;
        ASSERT_TRUE(zek_sfx_preset(name, 7, &a));
        ASSERT_TRUE(zek_sfx_preset(name, 7, &b));
        ASSERT_TRUE(zek_sfx_preset(name, 8, &c));
        EXPECT_TRUE(same(a, b)) << name;
        EXPECT_FALSE(same(a, c)) << name;
        EXPECT_NE(std::strstr(zek_sfx_preset_names(), name), nullptr);
    }
    ZekSfxRecipe untouched;
    zek_sfx_defaults(&untouched);
    // "coins" begins with a valid name, so a lookup that compared only prefixes would be caught. A
    // refused name must also leave the caller's recipe as it was.
    EXPECT_FALSE(zek_sfx_preset("coins", 0, &untouched));
    ZekSfxRecipe beep;
    zek_sfx_defaults(&beep);
    EXPECT_TRUE(same(untouched, beep));
}

TEST(Recipe, MutationNudgesWhatIsInUseByATenthAtMost)
{
    for (const char* name : kPresets) {
        for (uint32_t seed = 0; seed < 10; ++seed) {
            ZekSfxRecipe before, after;
            zek_sfx_preset(name, seed, &before);
            after = before;
            zek_sfx_mutate(&after, seed * 31 + 1);
            ZekSfxRecipe again = before;
            // The same mutation from the same start, to show that the seed alone decides the
            // outcome.
            zek_sfx_mutate(&again, seed * 31 + 1);
            EXPECT_TRUE(same(after, again));
            EXPECT_FALSE(same(after, before)) << name << " " << seed;
            ZekSfxError e;
            EXPECT_EQ(zek_sfx_check(&after, &e), 0) << e.message;
            for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
                const int64_t b = before.value[i], a = after.value[i];
                // These three must not change, and neither may a value of zero: mutation does not
                // switch on what the recipe leaves off.
                if (i == ZEK_SFX_WAVE || i == ZEK_SFX_SEED || i == ZEK_SFX_VOLUME || b == 0) {
                    EXPECT_EQ(a, b) << zek_sfx_param(i)->name;
                    continue;
                }
                // A tenth of the size, rounded down: 44000 allows 4400 either way, and -1234
                // allows 123. Below 10 hundredths the limit is 0.
                const int64_t limit = b < 0 ? -b / 10 : b / 10;
                // A value that ends on the parameter's bound is accepted whatever the distance.
                const bool heldAtRange = a == zek_sfx_param(i)->min || a == zek_sfx_param(i)->max;
                // The minimum frequency has to stay below the frequency, which moves too, so it
                // may drop by more than a tenth. This accepts a result below the frequency from
                // before the mutation.
                const bool belowMin = i == ZEK_SFX_MIN_FREQUENCY && a < before.value[ZEK_SFX_FREQUENCY];
                EXPECT_TRUE((a - b <= limit && b - a <= limit) || heldAtRange || belowMin)
                    << zek_sfx_param(i)->name << ": " << b << " became " << a;
                // Reaching zero would turn a parameter off, and later mutations would then leave
                // it alone.
                EXPECT_NE(a, 0) << zek_sfx_param(i)->name;
            }
        }
    }
}

TEST(Recipe, MutationTouchesOnlyWhatActsAndWhatIsNotLocked)
{
    // Recipes in which the named parameter must stay, mostly because what it works on is missing:
    // a vibrato_rate without a vibrato_depth, a lowpass_sweep without a lowpass, a punch with no
    // sustain, a duty on a triangle. The arpeggio of 5 has its time and still stays, being a whole
    // number of semitones.
    struct Case {
        const char* recipe;
        int param;  // stays as it is
    } cases[] = {
        {"volume = -12", ZEK_SFX_VOLUME},
        {"wave = triangle\nduty = 30\nduty_sweep = 20 %/s", ZEK_SFX_DUTY},
        {"wave = triangle\nduty = 30\nduty_sweep = 20 %/s", ZEK_SFX_DUTY_SWEEP},
        {"vibrato_rate = 9", ZEK_SFX_VIBRATO_RATE},
        {"arpeggio = 5\narpeggio_time = 50 ms", ZEK_SFX_ARPEGGIO},
        {"arpeggio_time = 50 ms", ZEK_SFX_ARPEGGIO_TIME},
        {"resonance = 50\nlowpass_sweep = 2 oct/s", ZEK_SFX_RESONANCE},
        {"resonance = 50\nlowpass_sweep = 2 oct/s", ZEK_SFX_LOWPASS_SWEEP},
        {"highpass_sweep = 2 oct/s", ZEK_SFX_HIGHPASS_SWEEP},
        {"repeat = 50 ms", ZEK_SFX_REPEAT},
        {"sustain = 0\npunch = 50\nsustain_level = 50", ZEK_SFX_PUNCH},
        {"loop = on", ZEK_SFX_LOOP},
    };
    for (const Case& c : cases) {
        // Several seeds, since a single one might leave the value unchanged by chance.
        for (uint32_t seed = 0; seed < 20; ++seed) {
            ZekSfxRecipe r = parse(c.recipe);
            const int64_t before = r.value[c.param];
            zek_sfx_mutate(&r, seed);
            EXPECT_EQ(r.value[c.param], before) << c.recipe << ", seed " << seed;
        }
    }
    // An interval off the semitone grid moves; a lock keeps what it names,
    // and every other parameter moves as it would without it.
    ZekSfxRecipe off = parse("arpeggio = 4.5\narpeggio_time = 50 ms");
    zek_sfx_mutate(&off, 2);
    // 4.5 semitones in hundredths. The check holds for the seed above; another seed is not tested
    // here.
    EXPECT_NE(off.value[ZEK_SFX_ARPEGGIO], 450);
    for (uint32_t seed = 0; seed < 20; ++seed) {
        ZekSfxRecipe all, locked;
        zek_sfx_preset("random", seed, &all);
        // Both copies start alike and get the same seed, so a difference between them can come
        // only from the lock.
        locked = all;
        const ZekSfxRecipe before = all;
        zek_sfx_mutate(&all, seed);
        // The mask has one bit per parameter, at the parameter's index. The 1 is widened before
        // the shift, as an int is too narrow for the higher indices.
        zek_sfx_mutate_locked(&locked, seed, uint64_t(1) << ZEK_SFX_FREQUENCY | uint64_t(1) << ZEK_SFX_DECAY);
        EXPECT_EQ(locked.value[ZEK_SFX_FREQUENCY], before.value[ZEK_SFX_FREQUENCY]);
        EXPECT_EQ(locked.value[ZEK_SFX_DECAY], before.value[ZEK_SFX_DECAY]);
        for (int i = 0; i < ZEK_SFX_PARAMS; ++i) {
            // The minimum frequency is left out because it depends on the frequency, which is
            // locked in one copy and free in the other.
            if (i != ZEK_SFX_FREQUENCY && i != ZEK_SFX_DECAY && i != ZEK_SFX_MIN_FREQUENCY) {
                EXPECT_EQ(locked.value[i], all.value[i]) << zek_sfx_param(i)->name;
            }
        }
        ZekSfxError e;
        EXPECT_EQ(zek_sfx_check(&locked, &e), 0) << e.message;
    }
}

TEST(Recipe, CheckAndRenderHoldValuesOutOfRange)
{
    ZekSfxRecipe r;
    zek_sfx_defaults(&r);
    // 50000 Hz in hundredths, past the upper bound of 11025 Hz. Setting the field directly
    // bypasses the parser, which would have refused the value.
    r.value[ZEK_SFX_FREQUENCY] = 5000000;
    ZekSfxError e;
    ASSERT_EQ(zek_sfx_check(&r, &e), 1);
    EXPECT_STREQ(e.message, "frequency 50000 Hz is out of range: 10 to 11025 Hz");
    // Alternates the lowest and the highest 64-bit value, even indices low and odd ones high, so
    // that arithmetic on a value before it is brought into range would show.
    for (int i = 0; i < ZEK_SFX_PARAMS; ++i) r.value[i] = i % 2 ? INT64_MAX : INT64_MIN;
    // ASSERT, because this length sizes the two buffers below; a wild one must not get as far as
    // the allocation.
    ASSERT_LE(zek_sfx_length(&r), uint32_t(ZEK_SFX_SAMPLES_MAX));
    std::vector<int16_t> out(zek_sfx_length(&r));
    std::vector<int32_t> work(out.size());
    // The renderer may return fewer samples than zek_sfx_length promised but not more, as that is
    // the room it was given.
    EXPECT_LE(zek_sfx_render(&r, out.data(), work.data()), out.size());
}

}  // namespace
