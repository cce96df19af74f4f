# SPDX-License-Identifier: Zlib
APP_ABI := armeabi-v7a arm64-v8a x86 x86_64
APP_MODULES := zek zek_tones zek_host zek_sfx
