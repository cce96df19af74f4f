/* SPDX-License-Identifier: Zlib */
/* The part of Android's AAudio that the device example uses, declared for a
 * desktop build: the example compiles against this as against the NDK's, and
 * stub.c stands in for the device. */
#ifndef ZEK_STUB_AAUDIO_H
#define ZEK_STUB_AAUDIO_H

#include <stdint.h>

/* Declares the handles, codes and calls that take an audio stream from its settings to its end.
   Settings are collected in a builder, AAudioStreamBuilder_openStream makes a stream from them,
   and the stream then pulls its sound from the registered callback. A builder has to exist before
   any setter is called, and the callback has to be set before the stream is started. Both handle
   types stay incomplete here, so callers can hold only pointers to them. */
typedef int32_t aaudio_result_t;
typedef int32_t aaudio_format_t;
typedef int32_t aaudio_performance_mode_t;
typedef int32_t aaudio_data_callback_result_t;
typedef struct AAudioStreamStruct AAudioStream;
typedef struct AAudioStreamBuilderStruct AAudioStreamBuilder;
typedef aaudio_data_callback_result_t (*AAudioStream_dataCallback)(AAudioStream* stream, void* userData,
                                                                   void* audioData, int32_t numFrames);

enum { AAUDIO_OK = 0 };
enum { AAUDIO_FORMAT_PCM_I16 = 1 };
enum { AAUDIO_PERFORMANCE_MODE_LOW_LATENCY = 12 };
/* The callback returns one of these after each burst: CONTINUE asks for the next burst, STOP ends
   the pulling. */
enum { AAUDIO_CALLBACK_RESULT_CONTINUE = 0, AAUDIO_CALLBACK_RESULT_STOP = 1 };

aaudio_result_t AAudio_createStreamBuilder(AAudioStreamBuilder** builder);
void AAudioStreamBuilder_setSampleRate(AAudioStreamBuilder* builder, int32_t sampleRate);
void AAudioStreamBuilder_setChannelCount(AAudioStreamBuilder* builder, int32_t channelCount);
void AAudioStreamBuilder_setFormat(AAudioStreamBuilder* builder, aaudio_format_t format);
void AAudioStreamBuilder_setPerformanceMode(AAudioStreamBuilder* builder, aaudio_performance_mode_t mode);
void AAudioStreamBuilder_setDataCallback(AAudioStreamBuilder* builder, AAudioStream_dataCallback callback,
                                         void* userData);
aaudio_result_t AAudioStreamBuilder_openStream(AAudioStreamBuilder* builder, AAudioStream** stream);
aaudio_result_t AAudioStreamBuilder_delete(AAudioStreamBuilder* builder);
int32_t AAudioStream_getFramesPerBurst(AAudioStream* stream);
/* A result of 0 or more is the size in frames, so success is not a comparison with AAUDIO_OK. */
aaudio_result_t AAudioStream_setBufferSizeInFrames(AAudioStream* stream, int32_t numFrames);
aaudio_result_t AAudioStream_requestStart(AAudioStream* stream);
aaudio_result_t AAudioStream_requestStop(AAudioStream* stream);
aaudio_result_t AAudioStream_close(AAudioStream* stream);

#endif
