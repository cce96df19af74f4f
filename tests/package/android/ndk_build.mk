# SPDX-License-Identifier: Zlib
# A stand-in for ndk-build, enough to build the modules an Android.mk declares
# with the machine's own compilers: the same module names, sources and
# exported include folders, with the NDK's defaults (objects.mk). A static
# module becomes OUT/lib<module>.a, a shared one OUT/lib<module>.so;
# STUB_CFLAGS go to C sources (the include folder of stand-in system headers).
#   make -f ndk_build.mk ANDROID_MK=path/Android.mk OUT=dir [CC=...] [CXX=...] [STUB_CFLAGS=...]
STUB := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
my-dir = $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
CLEAR_VARS := $(STUB)/clear_vars.mk
BUILD_STATIC_LIBRARY := $(STUB)/static_library.mk
BUILD_SHARED_LIBRARY := $(STUB)/shared_library.mk
TARGET_ARCH_ABI := x86_64
MODULES :=
# The static modules $(1) need, those they need included, in link order.
zek_stub_needs = $(foreach l,$(1),$(l) $(call zek_stub_needs,$(NEEDS_$(l))))

all:

include $(ANDROID_MK)

all: $(foreach m,$(MODULES),$(OUT)/lib$(m)$(SUFFIX_$(m)))
