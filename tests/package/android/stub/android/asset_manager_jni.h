/* SPDX-License-Identifier: Zlib */
/* A stand-in for the NDK's asset_manager_jni.h. */
#ifndef ZEK_STUB_ASSET_MANAGER_JNI_H
#define ZEK_STUB_ASSET_MANAGER_JNI_H

#include <android/asset_manager.h>
#include <jni.h>

AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager);

#endif
