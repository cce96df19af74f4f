# SPDX-License-Identifier: Zlib
# A stand-in for ndk-build, enough to build the static modules an Android.mk
# declares with the machine's own compilers: the same module names, sources
# and exported include folders, with the NDK's defaults for C++ (no
# exceptions, no RTTI). A module sees the includes its LOCAL_STATIC_LIBRARIES
# export (only those it names), and each becomes OUT/lib<module>.a.
#   make -f ndk_build.mk ANDROID_MK=path/Android.mk OUT=dir [CXX=...]
STUB := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
my-dir = $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
CLEAR_VARS := $(STUB)/clear_vars.mk
BUILD_STATIC_LIBRARY := $(STUB)/static_library.mk
TARGET_ARCH_ABI := x86_64
MODULES :=

all:

include $(ANDROID_MK)

all: $(foreach m,$(MODULES),$(OUT)/lib$(m).a)
