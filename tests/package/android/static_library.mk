# SPDX-License-Identifier: Zlib
# include $(BUILD_STATIC_LIBRARY): rules for OUT/lib$(LOCAL_MODULE).a from the
# module's sources, taken now (make reads rules later).
SUFFIX_$(LOCAL_MODULE) := .a
include $(STUB)/objects.mk

$(OUT)/lib$(LOCAL_MODULE).a: $($(LOCAL_MODULE)_OBJS)
	@rm -f $@
	$(AR) rcs $@ $^
