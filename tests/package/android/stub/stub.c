/* SPDX-License-Identifier: Zlib */
/* A desktop stand-in for the device and the APK: the asset manager serves the
 * files of a folder, and a started stream calls its data callback for a
 * number of bursts into a buffer that the test reads afterwards. */
#include "stub.h"

#include <android/asset_manager_jni.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct AAssetManager {
    const char* root;
};
struct AAsset {
    unsigned char* data;
    off_t length;
};
struct AAudioStreamBuilderStruct {
    StubStream wanted;
};
struct AAudioStreamStruct {
    StubStream spec;
};

/* One manager and one stream serve the whole program, so opening again reuses the same objects.
   Both start zeroed: root stays null until stub_assets sets it, which has to come before the first
   open. */
static AAssetManager manager;
static struct AAudioStreamStruct stream;

AAssetManager* stub_assets(const char* root)
{
    /* Keeps the pointer, not a copy, so the string must outlive every later open. */
    manager.root = root;
    return &manager;
}

/* The APK's asset manager is the stand-in's, whatever object Java passes. */
AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager)
{
    (void)env;
    (void)assetManager;
    return &manager;
}

AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode)
{
    char path[1024];
    FILE* f;
    AAsset* a = calloc(1, sizeof *a);
    long n;
    snprintf(path, sizeof path, "%s/%s", mgr->root, filename);
    f = fopen(path, "rb");
    /* The order matters: a and f are tested before anything uses them, and n is set before malloc
       reads it. The extra byte keeps an empty file from asking for 0 bytes, for which malloc may
       return null and look like a failure. */
    if (!a || !f || mode != AASSET_MODE_BUFFER || fseek(f, 0, SEEK_END) != 0 || (n = ftell(f)) < 0 ||
        fseek(f, 0, SEEK_SET) != 0 || !(a->data = malloc((size_t)n + 1)) ||
        fread(a->data, 1, (size_t)n, f) != (size_t)n) {
        if (f) fclose(f);
        /* calloc left data null, so this free is harmless when the failure came before the malloc. */
        if (a) free(a->data);
        free(a);
        return NULL;
    }
    fclose(f);
    a->length = n;
    return a;
}

const void* AAsset_getBuffer(AAsset* asset) { return asset->data; }
off_t AAsset_getLength(AAsset* asset) { return asset->length; }

void AAsset_close(AAsset* asset)
{
    memset(asset->data, 0x55, (size_t)asset->length); /* a read after the close shows */
    free(asset->data);
    free(asset);
}

aaudio_result_t AAudio_createStreamBuilder(AAudioStreamBuilder** builder)
{
    *builder = calloc(1, sizeof **builder);
    return *builder ? AAUDIO_OK : -1;
}
void AAudioStreamBuilder_setSampleRate(AAudioStreamBuilder* b, int32_t rate) { b->wanted.rate = rate; }
void AAudioStreamBuilder_setChannelCount(AAudioStreamBuilder* b, int32_t channels) { b->wanted.channels = channels; }
void AAudioStreamBuilder_setFormat(AAudioStreamBuilder* b, aaudio_format_t format) { b->wanted.format = format; }
void AAudioStreamBuilder_setPerformanceMode(AAudioStreamBuilder* b, aaudio_performance_mode_t mode)
{
    b->wanted.mode = mode;
}
void AAudioStreamBuilder_setDataCallback(AAudioStreamBuilder* b, AAudioStream_dataCallback callback, void* user)
{
    b->wanted.callback = callback;
    b->wanted.user = user;
}
aaudio_result_t AAudioStreamBuilder_openStream(AAudioStreamBuilder* b, AAudioStream** s)
{
    /* Copies the whole zeroed spec, out included, which clears what an earlier stream played. The
       builder can be deleted afterwards. The burst is set after this copy, which would otherwise
       reset it to 0. */
    stream.spec = b->wanted;
    stream.spec.burst = 96; /* the device's burst, as 4 ms at 22050 Hz */
    *s = &stream;
    return AAUDIO_OK;
}
aaudio_result_t AAudioStreamBuilder_delete(AAudioStreamBuilder* b)
{
    free(b);
    return AAUDIO_OK;
}
int32_t AAudioStream_getFramesPerBurst(AAudioStream* s) { return s->spec.burst; }
aaudio_result_t AAudioStream_setBufferSizeInFrames(AAudioStream* s, int32_t frames)
{
    s->spec.buffer = frames;
    return frames;
}

/* Runs every callback on the caller's thread before returning, so the results can be read at once.
   With bursts of 96, 50 calls fill the 4800 frames; a burst whose callback does not ask to
   continue is left out of played. */
aaudio_result_t AAudioStream_requestStart(AAudioStream* s)
{
    int32_t done = 0;
    while (done + s->spec.burst <= STUB_FRAMES) {
        if (s->spec.callback(s, s->spec.user, s->spec.out + done, s->spec.burst) != AAUDIO_CALLBACK_RESULT_CONTINUE)
            break;
        done += s->spec.burst;
    }
    s->spec.played = done;
    return AAUDIO_OK;
}
aaudio_result_t AAudioStream_requestStop(AAudioStream* s)
{
    (void)s;
    return AAUDIO_OK;
}
aaudio_result_t AAudioStream_close(AAudioStream* s)
{
    /* Only marks the stream: it is static, so its samples stay readable after the close. */
    s->spec.closed = 1;
    return AAUDIO_OK;
}

const StubStream* stub_stream(void) { return &stream.spec; }
