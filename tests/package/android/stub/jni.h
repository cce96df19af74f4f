/* SPDX-License-Identifier: Zlib */
/* A stand-in for the few JNI declarations the example game's jni.c uses
 * (the NDK's jni.h on Android). */
#ifndef ZEK_STUB_JNI_H
#define ZEK_STUB_JNI_H

typedef unsigned char jboolean;
typedef struct ZekStubObject* jobject;
typedef jobject jclass;
typedef const struct ZekStubInterface* JNIEnv;

#define JNI_FALSE 0
#define JNI_TRUE  1
#define JNIEXPORT __attribute__((visibility("default")))
#define JNICALL

#endif
