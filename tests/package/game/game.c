/* A game's audio side in C, cut to the bone: load a converted sound effect,
 * start it, render one buffer and check that it came out unchanged; then play
 * the score built into the game, and check it against the score file. */
#include <zemint.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

_EFF _eff[256];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[85];
int16_t* TONE2[85];
int16_t* TONE3[85];
int16_t* TONE4[85];

void eff_pos(_EFF* e, uint32_t pos) { e->pos = pos; }
void eff_flag(_EFF* e, uint16_t flag) { e->flag = flag; }
int zem_getmute(void) { return 0; }

extern _NOTE song[];  /* music/song.c, made by zekmml */
extern const uint32_t song_length;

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

/* The built-in score equals the score file, and it sounds. */
static int play_song(void)
{
    static int16_t square[1 + 100];
    long size, i, loud = 0;
    unsigned char* file = slurp(ASSETS "/music/song.score", &size);
    int16_t buf[4096];

    for (i = 0; i < (long)song_length; ++i) {
        const unsigned char* r = file + 8 * i;
        const _NOTE* n = &song[i];
        if (8 * song_length != (uint32_t)size || r[0] != n->type || r[1] != n->op1 || r[2] != n->op2 ||
            r[3] != n->op3 || (uint32_t)(r[4] | r[5] << 8 | r[6] << 16 | (uint32_t)r[7] << 24) != n->val) {
            fprintf(stderr, "game: song.score and song.c differ at record %ld\n", i);
            return 1;
        }
    }
    free(file);

    square[0] = 100;
    for (i = 1; i <= 100; ++i) square[i] = i <= 50 ? 64 : -64;
    for (i = 0; i < 85; ++i) TONE1[i] = TONE2[i] = TONE3[i] = TONE4[i] = square;
    memset(_eff, 0, sizeof _eff); /* the coin's data is gone */
    memset(&_psg, 0, sizeof _psg);
    _psg.notes = song;
    _psg.mvol = 16;
    _psg.play = 1;
    zekbuf((uint8_t*)buf, sizeof buf);
    for (i = 0; i < 4096; ++i) loud += buf[i] != 0;
    if (loud < 2048) {
        fprintf(stderr, "game: the song is silent (%ld samples sound)\n", loud);
        return 1;
    }
    printf("game: %u score records, %ld of 4096 samples sound\n", (unsigned)song_length, loud);
    return 0;
}

int main(void)
{
    long size, chr_size, i;
    unsigned char* eff = slurp(ASSETS "/sfx/coin.eff", &size);
    unsigned char* chr = slurp(ASSETS "/gfx/coin.chr", &chr_size);
    uint32_t length = (uint32_t)eff[4] << 24 | (uint32_t)eff[5] << 16 | (uint32_t)eff[6] << 8 | eff[7];
    int16_t buf[1024];
    long n = length / 2 < 1024 ? (long)length / 2 : 1024;

    if (memcmp(eff, "EFF", 4) != 0 || length != (uint32_t)(size - 8)) {
        fprintf(stderr, "game: coin.eff is not a sound-effect file\n");
        return 1;
    }
    if (chr[0] != 'S' || chr[1] != 'Z' || chr_size != 1028 + (chr[2] + 1) * (chr[3] + 1)) {
        fprintf(stderr, "game: coin.chr is not a character-graphics file\n");
        return 1;
    }

    _eff[0].dat = eff + 8;
    _eff[0].size = length;
    _eff[0].flag = 2;
    zekbuf((uint8_t*)buf, sizeof buf);

    for (i = 0; i < n; ++i) {
        int16_t want = (int16_t)(eff[8 + 2 * i] | eff[9 + 2 * i] << 8);
        if (buf[i] != want) {
            fprintf(stderr, "game: sample %ld is %d, the effect has %d\n", i, buf[i], want);
            return 1;
        }
    }
    printf("game: %ld effect samples rendered, sprite %dx%d\n", n, chr[2] + 1, chr[3] + 1);
    free(eff);
    free(chr);
    return play_song();
}
