/* SPDX-License-Identifier: Zlib */
/* What the test asks the stand-in device and APK (stub.c). */
#ifndef ZEK_STUB_H
#define ZEK_STUB_H

#include <aaudio/AAudio.h>
#include <android/asset_manager.h>

#define STUB_FRAMES 4800 /* frames a started stream plays */

typedef struct StubStream {
    int32_t rate, channels, format, mode; /* as the builder asked for them */
    AAudioStream_dataCallback callback;
    void* user;
    int32_t burst, buffer; /* frames */
    int32_t played;        /* frames the callback filled */
    int closed;
    int16_t out[STUB_FRAMES];
} StubStream;

AAssetManager* stub_assets(const char* root); /* the APK: the files in root */
const StubStream* stub_stream(void);          /* the stream the example opened */

#endif
