# SPDX-License-Identifier: Zlib
# AAudio needs Android 8.0 (API 26); zek's modules need no C++ runtime, so any APP_STL will do.
APP_ABI := arm64-v8a armeabi-v7a x86_64
APP_PLATFORM := android-26
