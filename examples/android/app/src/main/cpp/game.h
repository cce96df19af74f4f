/* SPDX-License-Identifier: Zlib */
/* The example game's sound, called by its Java side (jni.c). Game thread:
 * the one that calls these, never the audio callback's. */
#ifndef GAME_H
#define GAME_H

#include <android/asset_manager.h>

/* Loads the music and the coin from the APK, synthesizes the jump, opens the
 * audio stream and starts it with the music playing; 0 if any of it fails
 * (the stream then stays closed). */
int game_start(AAssetManager* assets);
void game_coin(void); /* plays the coin */
void game_jump(void); /* plays the jump */
void game_stop(void); /* closes the stream, then frees what it played */

#endif
