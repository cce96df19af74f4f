/* SPDX-License-Identifier: Zlib */
/* GameActivity's native methods (built for Android only). */
#include "game.h"

#include <android/asset_manager_jni.h>
#include <jni.h>

/* Thin bridge from the Java class to the game's sound: each function drops the JNI arguments it
   doesn't need and forwards, and nativeStart turns the Java asset manager into a native one first. */
JNIEXPORT jboolean JNICALL Java_org_zek_example_GameActivity_nativeStart(JNIEnv* env, jclass cls, jobject assets)
{
    (void)cls;
    return game_start(AAssetManager_fromJava(env, assets)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_zek_example_GameActivity_nativeCoin(JNIEnv* env, jclass cls)
{
    (void)env;
    (void)cls;
    game_coin();
}

JNIEXPORT void JNICALL Java_org_zek_example_GameActivity_nativeStop(JNIEnv* env, jclass cls)
{
    (void)env;
    (void)cls;
    game_stop();
}
