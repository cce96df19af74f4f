# SPDX-License-Identifier: Zlib
# ndk-build: the engine as a static module for the game's native library.
# One source for every ABI: zek.cpp includes the kernels that the ABI's
# compiler selects (kernels.h), NEON on armeabi-v7a and arm64-v8a, SSE2 on
# x86 (whose ABI guarantees SSSE3) and x86_64; an ABI built without them
# stops with an error rather than falling back to the plain kernels.
LOCAL_PATH := $(call my-dir)

include $(CLEAR_VARS)
LOCAL_MODULE := zek
LOCAL_SRC_FILES := zek.cpp
LOCAL_CPPFLAGS := -std=c++17 -Wall -Wextra
ifeq ($(TARGET_ARCH_ABI),armeabi-v7a)
# The NDK's default since r21; said for older ones.
LOCAL_ARM_NEON := true
endif
LOCAL_EXPORT_C_INCLUDES := $(LOCAL_PATH)
include $(BUILD_STATIC_LIBRARY)
