/* SPDX-License-Identifier: Zlib */
/* The example game's sound on Android: the music and the coin come from the
 * APK's assets (converted by the build), the jump is synthesized at load time
 * by zek_sfx, and AAudio's data callback renders them through zek's host. */
#include "game.h"

#include <aaudio/AAudio.h>
#include <stdlib.h>
#include <zekhost.h>
#include <zeksfx.h>

enum { COIN = 0, JUMP = 1 }; /* effect slots */

static AAudioStream* stream;
static AAsset* coin_asset; /* open while slot COIN plays from it */
static _NOTE* song;        /* a copy from malloc */
static int16_t* jump;      /* little-endian, as every Android ABI */

/* The audio thread: renders exactly the frames AAudio asks for. */
static aaudio_data_callback_result_t fill(AAudioStream* s, void* user, void* audio, int32_t frames)
{
    (void)s;
    (void)user;
    zek_host_render(audio, (size_t)frames * 2);
    return AAUDIO_CALLBACK_RESULT_CONTINUE;
}

/* 22050 Hz mono 16-bit: AAudio converts for the device. */
static int open_audio(void)
{
    AAudioStreamBuilder* builder;
    if (AAudio_createStreamBuilder(&builder) != AAUDIO_OK) return 0;
    AAudioStreamBuilder_setSampleRate(builder, ZEK_RATE);
    AAudioStreamBuilder_setChannelCount(builder, 1);
    AAudioStreamBuilder_setFormat(builder, AAUDIO_FORMAT_PCM_I16);
    AAudioStreamBuilder_setPerformanceMode(builder, AAUDIO_PERFORMANCE_MODE_LOW_LATENCY);
    AAudioStreamBuilder_setDataCallback(builder, fill, NULL);
    if (AAudioStreamBuilder_openStream(builder, &stream) != AAUDIO_OK) stream = NULL;
    AAudioStreamBuilder_delete(builder);
    if (stream) AAudioStream_setBufferSizeInFrames(stream, 2 * AAudioStream_getFramesPerBurst(stream));
    return stream != NULL;
}

static int load_coin(AAssetManager* assets)
{
    char err[256];
    uint32_t bytes;
    const uint8_t* data;
    coin_asset = AAssetManager_open(assets, "sfx/coin.eff", AASSET_MODE_BUFFER);
    if (!coin_asset) return 0;
    data =
        zek_parse_effect(AAsset_getBuffer(coin_asset), (size_t)AAsset_getLength(coin_asset), &bytes, err, sizeof err);
    return data && zek_host_load(COIN, data, bytes);
}

static int load_song(AAssetManager* assets)
{
    char err[256];
    uint32_t count;
    AAsset* score = AAssetManager_open(assets, "music/song.score", AASSET_MODE_BUFFER);
    if (!score) return 0;
    song = zek_parse_score(AAsset_getBuffer(score), (size_t)AAsset_getLength(score), &count, err, sizeof err);
    AAsset_close(score);
    return song != NULL;
}

/* A recipe's effect made while the game loads, as zeksfx would make it. */
static int make_jump(void)
{
    ZekSfxRecipe recipe;
    int32_t* work;
    uint32_t count = 0;
    if (!zek_sfx_preset("jump", 7, &recipe)) return 0;
    jump = malloc(2 * (size_t)zek_sfx_length(&recipe) + 2);
    work = malloc(4 * (size_t)zek_sfx_length(&recipe) + 4);
    if (jump && work) count = zek_sfx_render(&recipe, jump, work);
    free(work);
    return count && zek_host_load(JUMP, (const uint8_t*)jump, 2 * count);
}

int game_start(AAssetManager* assets)
{
    if (stream) return 1;
    zek_tones_fill();
    zek_host_reset();
    if (!load_coin(assets) || !make_jump() || !load_song(assets) || !zek_host_score(song, ZEK_START_MVOL) ||
        !open_audio() || AAudioStream_requestStart(stream) != AAUDIO_OK) {
        game_stop();
        return 0;
    }
    return 1;
}

void game_coin(void) { zek_host_start(COIN); }

void game_jump(void) { zek_host_start(JUMP); }

/* Once the stream is closed no callback runs, so the data it played may go. */
void game_stop(void)
{
    if (stream) AAudioStream_close(stream);
    stream = NULL;
    zek_host_reset();
    if (coin_asset) AAsset_close(coin_asset);
    coin_asset = NULL;
    free(song);
    song = NULL;
    free(jump);
    jump = NULL;
}
