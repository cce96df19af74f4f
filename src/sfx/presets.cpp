// SPDX-License-Identifier: Zlib
// Presets, each a family of recipes that a seed picks from. They draw from
// a counter through a mixing function, so a seed gives the same recipe
// everywhere.
#include "sfx_internal.h"

#include <cstring>

using zek::sfx::Draw;

namespace {

// In hundredths, as a recipe holds values.
constexpr int64_t kOne = 100;

// Wraps the C recipe so that the presets can index it by parameter number. The index is not
// checked, and a value can be read back, as the wave is to decide whether a duty is drawn.
struct Recipe {
    ZekSfxRecipe r;
    int64_t& operator[](int index) { return r.value[index]; }
};

// A preset writes some parameters over the defaults and leaves the rest as zek_sfx_defaults set
// them. The draws come from one counter, so adding, removing or reordering one changes the later
// values for the same seed.
void coin(Draw& d, Recipe& r)
{
    r[ZEK_SFX_WAVE] = d.chance(75) ? ZEK_SFX_SQUARE : ZEK_SFX_SINE;
    r[ZEK_SFX_FREQUENCY] = d.in(700, 1600) * kOne;
    // The duty is drawn for a square alone, so a sine takes one draw fewer and its later values
    // come from earlier counts. Steps of 5 from 25 to 50 give six choices, stored as 2500 to 5000.
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(25, 50, 5) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(30, 100) * kOne;
    r[ZEK_SFX_DECAY] = d.in(150, 400) * kOne;
    r[ZEK_SFX_PUNCH] = d.in(20, 60) * kOne;
    const int64_t jumps[] = {4, 5, 7, 12};
    // in() includes both ends, so 0 to 3 must match the four entries. Index 2 gives 7 st, stored
    // as 700.
    r[ZEK_SFX_ARPEGGIO] = jumps[d.in(0, 3)] * kOne;
    r[ZEK_SFX_ARPEGGIO_TIME] = d.in(40, 90) * kOne;
}

void laser(Draw& d, Recipe& r)
{
    const int waves[] = {ZEK_SFX_SQUARE, ZEK_SFX_SAW, ZEK_SFX_SINE};
    r[ZEK_SFX_WAVE] = waves[d.in(0, 2)];
    r[ZEK_SFX_FREQUENCY] = d.in(600, 2400) * kOne;
    r[ZEK_SFX_SLIDE] = d.in(-200, -40) * kOne;
    // The highest floor, 300 Hz, lies below the lowest start, 600 Hz, so crossCheck's rule that
    // min_frequency be below frequency holds whatever is drawn.
    if (d.chance(30)) r[ZEK_SFX_MIN_FREQUENCY] = d.in(100, 300) * kOne;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(20, 60, 5) * kOne;
    if (d.chance(40)) r[ZEK_SFX_DUTY_SWEEP] = d.in(-50, 50) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(60, 200) * kOne;
    r[ZEK_SFX_DECAY] = d.in(50, 250) * kOne;
    if (d.chance(30)) {
        // There is no kOne here because the draw is already in hundredths: 0.5 to 2 st.
        r[ZEK_SFX_VIBRATO_DEPTH] = d.in(50, 200);
        r[ZEK_SFX_VIBRATO_RATE] = d.in(10, 30) * kOne;
    }
    if (d.chance(25)) {
        r[ZEK_SFX_PHASER_OFFSET] = d.in(1, 10) * kOne;
        r[ZEK_SFX_PHASER_SWEEP] = d.in(-20, 20) * kOne;
    }
    if (d.chance(30)) r[ZEK_SFX_HIGHPASS] = d.in(100, 600) * kOne;
}

void explosion(Draw& d, Recipe& r, uint32_t seed)
{
    r[ZEK_SFX_WAVE] = ZEK_SFX_NOISE;
    r[ZEK_SFX_FREQUENCY] = d.in(200, 2000) * kOne;
    // Drawn in hundredths, in steps of 10: -20 to -2 st/s.
    r[ZEK_SFX_SLIDE] = d.in(-2000, -200, 10);
    r[ZEK_SFX_SUSTAIN] = d.in(100, 350) * kOne;
    r[ZEK_SFX_DECAY] = d.in(300, 900) * kOne;
    r[ZEK_SFX_PUNCH] = d.in(20, 80) * kOne;
    if (d.chance(50)) {
        r[ZEK_SFX_LOWPASS] = d.in(800, 5000, 100) * kOne;
        r[ZEK_SFX_LOWPASS_SWEEP] = d.in(-300, 0, 10);
    }
    if (d.chance(30)) {
        r[ZEK_SFX_PHASER_OFFSET] = d.in(2, 20) * kOne;
        r[ZEK_SFX_PHASER_SWEEP] = d.in(-30, 30) * kOne;
    }
    // The shortest explosion is 100 ms of sustain and 300 ms of decay, so even the longest period,
    // 400 ms, fits in it.
    if (d.chance(20)) r[ZEK_SFX_REPEAT] = d.in(150, 400) * kOne;
    // The caller's seed goes in whole and in ones, without a draw, so two seeds that draw alike
    // still differ in their noise.
    r[ZEK_SFX_SEED] = seed;
}

void powerup(Draw& d, Recipe& r)
{
    r[ZEK_SFX_WAVE] = d.chance(60) ? ZEK_SFX_SQUARE : ZEK_SFX_SAW;
    r[ZEK_SFX_FREQUENCY] = d.in(200, 700) * kOne;
    r[ZEK_SFX_SLIDE] = d.in(10, 40) * kOne;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(30, 60, 5) * kOne;
    // The second chance is drawn just when the first fails: half the seeds get a repeat, about a
    // quarter a vibrato, and the rest neither.
    if (d.chance(50)) {
        r[ZEK_SFX_REPEAT] = d.in(80, 200) * kOne;
    } else if (d.chance(50)) {
        r[ZEK_SFX_VIBRATO_DEPTH] = d.in(20, 100);
        r[ZEK_SFX_VIBRATO_RATE] = d.in(8, 20) * kOne;
    }
    r[ZEK_SFX_SUSTAIN] = d.in(150, 400) * kOne;
    r[ZEK_SFX_DECAY] = d.in(100, 350) * kOne;
}

void hurt(Draw& d, Recipe& r, uint32_t seed)
{
    const int waves[] = {ZEK_SFX_SQUARE, ZEK_SFX_SAW, ZEK_SFX_NOISE};
    r[ZEK_SFX_WAVE] = waves[d.in(0, 2)];
    r[ZEK_SFX_FREQUENCY] = d.in(150, 700) * kOne;
    r[ZEK_SFX_SLIDE] = d.in(-60, -15) * kOne;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(20, 50, 5) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(30, 120) * kOne;
    r[ZEK_SFX_DECAY] = d.in(80, 250) * kOne;
    r[ZEK_SFX_PUNCH] = d.in(0, 40) * kOne;
    if (d.chance(50)) r[ZEK_SFX_HIGHPASS] = d.in(100, 500) * kOne;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_NOISE) r[ZEK_SFX_SEED] = seed;
}

// The duty is drawn before the frequency here, unlike in the other presets; swapping the two would
// change what existing seeds give.
void jump(Draw& d, Recipe& r)
{
    r[ZEK_SFX_WAVE] = ZEK_SFX_SQUARE;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(25, 55, 5) * kOne;
    r[ZEK_SFX_FREQUENCY] = d.in(250, 600) * kOne;
    r[ZEK_SFX_SLIDE] = d.in(15, 50) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(60, 180) * kOne;
    r[ZEK_SFX_DECAY] = d.in(80, 200) * kOne;
    if (d.chance(40)) r[ZEK_SFX_HIGHPASS] = d.in(100, 300) * kOne;
    if (d.chance(30)) r[ZEK_SFX_LOWPASS] = d.in(2000, 6000, 100) * kOne;
}

void blip(Draw& d, Recipe& r)
{
    r[ZEK_SFX_WAVE] = d.chance(60) ? ZEK_SFX_SQUARE : ZEK_SFX_SINE;
    r[ZEK_SFX_FREQUENCY] = d.in(400, 1600) * kOne;
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(30, 50, 5) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(20, 80) * kOne;
    r[ZEK_SFX_DECAY] = d.in(10, 60) * kOne;
    if (d.chance(30)) r[ZEK_SFX_HIGHPASS] = d.in(100, 400) * kOne;
}

void random(Draw& d, Recipe& r, uint32_t seed)
{
    // This needs the wave constants to run without gaps from square to noise, so that the five are
    // equally likely.
    r[ZEK_SFX_WAVE] = d.in(ZEK_SFX_SQUARE, ZEK_SFX_NOISE);
    r[ZEK_SFX_FREQUENCY] = d.in(60, 3000) * kOne;
    if (d.chance(50)) r[ZEK_SFX_ATTACK] = d.in(1, 300) * kOne;
    r[ZEK_SFX_SUSTAIN] = d.in(20, 500) * kOne;
    r[ZEK_SFX_DECAY] = d.in(20, 800) * kOne;
    if (d.chance(50)) r[ZEK_SFX_PUNCH] = d.in(1, 80) * kOne;
    if (d.chance(50)) r[ZEK_SFX_SLIDE] = d.in(-100, 100) * kOne;
    if (d.chance(25)) r[ZEK_SFX_SLIDE_ACCEL] = d.in(-200, 200) * kOne;
    if (r[ZEK_SFX_SLIDE] < 0 && d.chance(30)) r[ZEK_SFX_MIN_FREQUENCY] = d.in(30, 100) * kOne;
    if (d.chance(25)) {
        r[ZEK_SFX_VIBRATO_DEPTH] = d.in(10, 200);
        r[ZEK_SFX_VIBRATO_RATE] = d.in(2, 30) * kOne;
    }
    if (d.chance(25)) {
        r[ZEK_SFX_ARPEGGIO] = d.in(-12, 12) * kOne;
        r[ZEK_SFX_ARPEGGIO_TIME] = d.in(20, 300) * kOne;
    }
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_SQUARE) r[ZEK_SFX_DUTY] = d.in(10, 90, 5) * kOne;
    if (d.chance(25)) r[ZEK_SFX_DUTY_SWEEP] = d.in(-100, 100) * kOne;
    if (d.chance(15)) r[ZEK_SFX_REPEAT] = d.in(50, 400) * kOne;
    if (d.chance(30)) {
        r[ZEK_SFX_LOWPASS] = d.in(300, 8000, 100) * kOne;
        r[ZEK_SFX_LOWPASS_SWEEP] = d.in(-300, 300, 10);
        r[ZEK_SFX_RESONANCE] = d.in(0, 80) * kOne;
    }
    if (d.chance(25)) {
        r[ZEK_SFX_HIGHPASS] = d.in(50, 1500, 10) * kOne;
        r[ZEK_SFX_HIGHPASS_SWEEP] = d.in(-200, 200, 10);
    }
    if (d.chance(20)) {
        r[ZEK_SFX_PHASER_OFFSET] = d.in(1, 30) * kOne;
        r[ZEK_SFX_PHASER_SWEEP] = d.in(-30, 30) * kOne;
    }
    if (r[ZEK_SFX_WAVE] == ZEK_SFX_NOISE) r[ZEK_SFX_SEED] = seed;
}

// The position of a name picks the case in zek_sfx_preset and the salt of its draws, so moving a
// name without its case breaks the match, and moving both changes the recipes.
const char* const kNames[] = {"coin", "laser", "explosion", "powerup", "hurt", "jump", "blip", "random"};

}  // namespace

// Returns 1 with *recipe filled, or 0 for an unknown name with *recipe untouched. The name must
// match exactly, case included.
extern "C" int zek_sfx_preset(const char* name, uint32_t seed, ZekSfxRecipe* recipe)
{
    int which = 0;
    while (which < 8 && std::strcmp(name, kNames[which]) != 0) ++which;
    if (which == 8) return 0;
    Recipe r;
    // The defaults go in first, since no preset writes all the parameters and some read a value
    // back before they have set it.
    zek_sfx_defaults(&r.r);
    // The salt differs by preset, so one seed starts each of them at a different count instead of
    // giving them related values.
    Draw d(seed, uint32_t(which + 1) * 0x632be5abu);
    switch (which) {
    case 0: coin(d, r); break;
    case 1: laser(d, r); break;
    case 2: explosion(d, r, seed); break;
    case 3: powerup(d, r); break;
    case 4: hurt(d, r, seed); break;
    case 5: jump(d, r); break;
    case 6: blip(d, r); break;
    default: random(d, r, seed); break;
    }
    *recipe = r.r;
    return 1;
}

// The string is a constant that the caller must not free. It repeats kNames by hand, so a new name
// goes in both.
extern "C" const char* zek_sfx_preset_names(void)
{
    return "coin, laser, explosion, powerup, hurt, jump, blip, random";
}
