# ndk-build: the engine as a static module for the game's native library.
LOCAL_PATH := $(call my-dir)

include $(CLEAR_VARS)
LOCAL_MODULE := zek
LOCAL_SRC_FILES := zek.cpp
LOCAL_CPPFLAGS := -std=c++17 -Wall -Wextra
LOCAL_EXPORT_C_INCLUDES := $(LOCAL_PATH)
include $(BUILD_STATIC_LIBRARY)
