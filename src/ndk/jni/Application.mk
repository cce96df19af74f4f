APP_ABI := armeabi-v7a
APP_MODULES := zek
