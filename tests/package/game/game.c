/* SPDX-License-Identifier: Zlib */
/* A game's audio side in C through zek::host, cut to the bone: load a
 * converted sound effect, post its start as the game thread, render buffers
 * as the audio thread would and check that the effect came out unchanged;
 * then play the score built into the game (checked against the score file)
 * and free the effect's memory once the audio side has let go of it. */
#include <zekhost.h>

#include "song.h" /* music/song.h and song.c, made by zekmml */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* slurp(const char* path, long* size)
{
    FILE* f = fopen(path, "rb");
    unsigned char* data;
    if (!f || fseek(f, 0, SEEK_END) != 0 || (*size = ftell(f)) < 8 || fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "game: cannot read %s\n", path);
        exit(1);
    }
    data = malloc((size_t)*size);
    if (!data || fread(data, 1, (size_t)*size, f) != (size_t)*size) exit(1);
    fclose(f);
    return data;
}

/* The score built into the game equals the score file. */
static int same_song(void)
{
    char err[512];
    uint32_t count, i;
    _NOTE* file = zek_load_score(ASSETS "/music/song.score", &count, err, sizeof err);
    if (!file) {
        fprintf(stderr, "game: %s\n", err);
        return 0;
    }
    /* The loader adds a closing wait of 0 behind the file's records. */
    for (i = 0; i < song_length && count == song_length + 1; ++i)
        if (memcmp(&file[i], &song[i], sizeof song[i]) != 0) break;
    free(file);
    if (i != song_length || count != song_length + 1) {
        fprintf(stderr, "game: song.score and song.c differ at record %u\n", (unsigned)i);
        return 0;
    }
    return 1;
}

int main(void)
{
    char err[512];
    uint32_t size, released;
    long chr_size, i, n, loud = 0;
    int16_t buf[1024];
    uint8_t* coin = zek_load_effect(ASSETS "/sfx/coin.eff", &size, err, sizeof err);
    unsigned char* chr = slurp(ASSETS "/gfx/coin.chr", &chr_size);

    if (!coin) {
        fprintf(stderr, "game: %s\n", err);
        return 1;
    }
    if (chr[0] != 'S' || chr[1] != 'Z' || chr_size != 1028 + (chr[2] + 1) * (chr[3] + 1)) {
        fprintf(stderr, "game: coin.chr is not a character-graphics file\n");
        return 1;
    }
    if (!same_song()) return 1;

    /* Game thread, before the audio starts. */
    zek_tones_fill();
    zek_host_reset();
    if (!zek_host_load(0, coin, size) || !zek_host_start(0)) return 1;

    /* Audio thread: one buffer, the effect alone. */
    zek_host_render((uint8_t*)buf, sizeof buf);
    n = size / 2 < 1024 ? (long)size / 2 : 1024;
    for (i = 0; i < n; ++i) {
        int16_t want = (int16_t)(coin[2 * i] | coin[2 * i + 1] << 8);
        if (buf[i] != want) {
            fprintf(stderr, "game: sample %ld is %d, the effect has %d\n", i, buf[i], want);
            return 1;
        }
    }

    /* Game thread: the song in, the coin out; its memory goes once that is applied. */
    if (!zek_host_score(song, ZEK_START_MVOL) || !zek_host_load(0, NULL, 0)) return 1;
    released = zek_host_posted();
    while (!zek_host_done(released)) zek_host_render((uint8_t*)buf, sizeof buf); /* the audio thread's turns */
    free(coin);
    zek_host_render((uint8_t*)buf, sizeof buf);
    for (i = 0; i < 1024; ++i) loud += buf[i] != 0;
    if (!zek_host_score_playing() || zek_host_playing(0) || loud < 512) {
        fprintf(stderr, "game: the song does not play alone (%ld of 1024 samples sound)\n", loud);
        return 1;
    }

    printf("game: %ld effect samples rendered, then the song (%u records), sprite %dx%d\n", n, (unsigned)song_length,
           chr[2] + 1, chr[3] + 1);
    free(chr);
    return 0;
}
