# SPDX-License-Identifier: Zlib
# ndk-build: the engine and its host as static modules for the game's native
# library. A game adds zek_host to LOCAL_STATIC_LIBRARIES and gets the engine
# with it (zek alone, for hooks of its own).
#
#   zek        the engine (zemint.h; the score records in zekformats.h).
#              One source for every ABI: zek.cpp includes the kernels that
#              the ABI's compiler selects (kernels.h), NEON on armeabi-v7a and
#              arm64-v8a, SSE2 on x86 (whose ABI guarantees SSSE3) and x86_64;
#              an ABI built without them stops with an error rather than
#              falling back to the plain kernels.
#   zek_tones  the tone tables (zektones.h)
#   zek_host   the host (zekhost.h): globals, hooks, request queue, assets
#   zek_sfx    sound effects synthesized from recipes (zeksfx.h), for a game
#              that makes its effects while it loads
#
# C++ inside, C outside: no exceptions, no RTTI, no C++ runtime needed, so
# any APP_STL will do.
LOCAL_PATH := $(call my-dir)
ZEK_HOST_PATH := $(LOCAL_PATH)/../../host
ZEK_SFX_PATH := $(LOCAL_PATH)/../../sfx
ZEK_CPPFLAGS := -std=c++17 -Wall -Wextra -fno-exceptions -fno-rtti

include $(CLEAR_VARS)
LOCAL_MODULE := zek
LOCAL_SRC_FILES := zek.cpp
LOCAL_CPPFLAGS := $(ZEK_CPPFLAGS)
ifeq ($(TARGET_ARCH_ABI),armeabi-v7a)
# The NDK's default since r21; said for older ones.
LOCAL_ARM_NEON := true
endif
LOCAL_EXPORT_C_INCLUDES := $(LOCAL_PATH)
include $(BUILD_STATIC_LIBRARY)

include $(CLEAR_VARS)
LOCAL_MODULE := zek_tones
LOCAL_SRC_FILES := ../../host/zektones.cpp
LOCAL_CPPFLAGS := $(ZEK_CPPFLAGS)
LOCAL_STATIC_LIBRARIES := zek
LOCAL_EXPORT_C_INCLUDES := $(ZEK_HOST_PATH)
include $(BUILD_STATIC_LIBRARY)

include $(CLEAR_VARS)
LOCAL_MODULE := zek_host
LOCAL_SRC_FILES := ../../host/zekhost.cpp ../../host/zekbeats.cpp ../../host/zekload.cpp ../../host/zekgain.cpp ../../host/zekwavhead.cpp
LOCAL_CPPFLAGS := $(ZEK_CPPFLAGS)
LOCAL_STATIC_LIBRARIES := zek_tones zek
LOCAL_EXPORT_C_INCLUDES := $(ZEK_HOST_PATH)
include $(BUILD_STATIC_LIBRARY)

include $(CLEAR_VARS)
LOCAL_MODULE := zek_sfx
LOCAL_SRC_FILES := $(addprefix ../../sfx/,recipe.cpp write.cpp presets.cpp plan.cpp synth.cpp tables.cpp)
LOCAL_CPPFLAGS := $(ZEK_CPPFLAGS)
LOCAL_C_INCLUDES := $(ZEK_SFX_PATH) $(LOCAL_PATH)
LOCAL_EXPORT_C_INCLUDES := $(ZEK_SFX_PATH) $(LOCAL_PATH)
include $(BUILD_STATIC_LIBRARY)
