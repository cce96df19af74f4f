# SPDX-License-Identifier: Zlib
# The example game's native library for ndk-build (Gradle's
# externalNativeBuild { ndkBuild { path 'jni/Android.mk' } }, or ndk-build in
# app/). Every Android.mk sets LOCAL_PATH for itself, and $(call my-dir) names
# the folder of the makefile read last: so the game's folder is taken before
# zek's Android.mk is included, and LOCAL_PATH set back to it after.
GAME_PATH := $(call my-dir)
ZEK_ROOT ?= $(GAME_PATH)/../../../..
include $(ZEK_ROOT)/src/ndk/jni/Android.mk

LOCAL_PATH := $(GAME_PATH)
include $(CLEAR_VARS)
LOCAL_MODULE := game
LOCAL_SRC_FILES := ../src/main/cpp/game.c ../src/main/cpp/jni.c
LOCAL_CFLAGS := -std=c11 -Wall -Wextra
LOCAL_STATIC_LIBRARIES := zek_host zek_sfx
LOCAL_LDLIBS := -laaudio -landroid
include $(BUILD_SHARED_LIBRARY)
