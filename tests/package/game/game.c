/* A game's audio side in C through zek::host, cut to the bone: load a
 * converted sound effect, post its start and a score as the game thread,
 * render buffers as the audio thread would, check that the effect came out
 * unchanged, and free its memory once the audio side has let go of it. */
#include <zekhost.h>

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

int main(void)
{
    static const _NOTE tune[] = {{NOTE_VOL, 0, 0, 0, 8}, {NOTE_KEYON, 0, 3, 45, 0}, {NOTE_WAIT, 0, 0, 0, 22050},
                                 {NOTE_WAIT, 0, 0, 0, 0}};
    char err[512];
    uint32_t size, released;
    long chr_size, i, n;
    int peak = 0;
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

    /* Game thread: the score in, the coin out; its memory goes once that is applied. */
    if (!zek_host_score(tune, 4) || !zek_host_load(0, NULL, 0)) return 1;
    released = zek_host_posted();
    while (!zek_host_done(released)) zek_host_render((uint8_t*)buf, sizeof buf); /* the audio thread's turns */
    free(coin);
    zek_host_render((uint8_t*)buf, sizeof buf);
    for (i = 0; i < 1024; ++i) peak = abs(buf[i]) > peak ? abs(buf[i]) : peak;
    if (!zek_host_score_playing() || zek_host_playing(0) || peak == 0) {
        fprintf(stderr, "game: the tune does not play alone\n");
        return 1;
    }

    printf("game: %ld effect samples rendered, then the tune, sprite %dx%d\n", n, chr[2] + 1, chr[3] + 1);
    free(chr);
    return 0;
}
