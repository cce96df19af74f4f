/* A game's audio side in C, cut to the bone: load a converted sound effect,
 * start it, render one buffer and check that it came out unchanged. */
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
    return 0;
}
