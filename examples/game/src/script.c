/* SPDX-License-Identifier: Zlib */
#include "script.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <zemint.h>

/* Turns script text into timed steps and back. script_read feeds each line to parse, which appends
   at most one step, and stops at the first error; script_write emits the '@' form, which parse
   takes back. A name's index here is cast to and from Action, so the order must match that enum. */
static const char* const kNames[] = {"coin", "jump", "pause", "next", "volume", "quit"};

static int fail(const char* path, int line, int col, const char* what)
{
    fprintf(stderr, "%s:%d:%d: error: %s\n", path, line, col, what);
    return 0;
}

/* One line, with no newline: empty, a comment, or "ms action" or "@samples action". */
static int parse(const char* path, int line, const char* text, Script* s)
{
    const char* p = text;
    /* Leading spaces go first, then the test for '@'; the result, 0 or 1, is also how many
       characters the digit loop skips. */
    const int samples = (p += strspn(p, " "), *p == '@');
    const long max = samples ? (long)SCRIPT_MS_MAX * ZEK_RATE / 1000 : SCRIPT_MS_MAX;
    long t = 0;
    size_t n;
    int i, digits = 0;
    if (!*p || *p == '#') return 1;
    for (p += samples; *p >= '0' && *p <= '9'; ++p, ++digits) {
        t = t * 10 + (*p - '0');
        /* Checked after every digit, so a long run of digits is refused before t can overflow. */
        if (t > max) return fail(path, line, (int)(p - text) + 1, "a time of at most 600000 ms");
    }
    if (!digits || *p != ' ')
        return fail(path, line, (int)(p - text) + 1, "a time in milliseconds (or @ and samples), then an action");
    while (*p == ' ') ++p;
    n = strcspn(p, " #");
    /* The length must match too, so "co" or "coins" is refused; text after the name is ignored. */
    for (i = 0; i < (int)(sizeof kNames / sizeof kNames[0]); ++i)
        if (strlen(kNames[i]) == n && strncmp(p, kNames[i], n) == 0) break;
    if (i == (int)(sizeof kNames / sizeof kNames[0]))
        return fail(path, line, (int)(p - text) + 1, "an action: coin, jump, pause, next, volume or quit");
    if (s->count == SCRIPT_MAX) return fail(path, line, 1, "more than 64 actions");
    /* At 22050 samples a second, 1500 ms becomes 33075. */
    s->steps[s->count].at = samples ? (uint64_t)t : (uint64_t)t * ZEK_RATE / 1000;
    /* A run's record keeps the order of posting: a jump waits for its beat. */
    if (!samples && s->count && s->steps[s->count].at < s->steps[s->count - 1].at)
        return fail(path, line, 1, "earlier than the line before");
    s->steps[s->count++].action = (Action)i;
    return 1;
}

int script_read(const char* path, Script* script)
{
    char text[256];
    int line = 0, ok = 1;
    FILE* f = fopen(path, "r");
    script->count = 0;
    if (!f) {
        fprintf(stderr, "%s: error: cannot open: %s\n", path, strerror(errno));
        return 0;
    }
    while (ok && fgets(text, sizeof text, f)) {
        size_t n = strlen(text);
        ++line;
        /* A last line may lack its newline; a full buffer without one means the line was cut. */
        if (n && text[n - 1] == '\n')
            text[--n] = 0;
        else if (n == sizeof text - 1)
            ok = fail(path, line, (int)n, "a line longer than 254 bytes");
        if (ok) ok = parse(path, line, text, script);
    }
    fclose(f);
    return ok;
}

int script_write(const char* path, const Script* script)
{
    int i, ok;
    FILE* f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "%s: error: cannot write: %s\n", path, strerror(errno));
        return 0;
    }
    fprintf(f, "# What a run posted, in samples of the game clock (an unpause: of the device).\n");
    for (i = 0; i < script->count; ++i)
        fprintf(f, "@%llu %s\n", (unsigned long long)script->steps[i].at, kNames[script->steps[i].action]);
    ok = !ferror(f);
    /* Buffered text may fail to reach the disk only at fclose, so its result counts as well; it
       comes first so the file is closed either way. */
    if (fclose(f) != 0 || !ok) {
        fprintf(stderr, "%s: error: cannot write: %s\n", path, strerror(errno));
        return 0;
    }
    return 1;
}
