# SPDX-License-Identifier: Zlib
# include $(BUILD_SHARED_LIBRARY): rules for OUT/lib$(LOCAL_MODULE).so from
# the module's sources and every static library it needs, those they need
# included, as ndk-build links them. LOCAL_LDLIBS names the system's
# libraries, which this machine has not: what they define stays undefined
# in the library, for the program that loads it.
SUFFIX_$(LOCAL_MODULE) := .so
include $(STUB)/objects.mk
$(LOCAL_MODULE)_LIBS := $(foreach l,$(call zek_stub_needs,$(LOCAL_STATIC_LIBRARIES)),$(OUT)/lib$(l).a)

$(OUT)/lib$(LOCAL_MODULE).so: $($(LOCAL_MODULE)_OBJS) $($(LOCAL_MODULE)_LIBS)
	$(CC) -shared -o $@ $^
