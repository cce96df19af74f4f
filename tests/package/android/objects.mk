# SPDX-License-Identifier: Zlib
# A module's objects, for static_library.mk and shared_library.mk: C++ by
# CXX with the NDK's defaults (no exceptions, no RTTI), C by CC, all
# position-independent as the NDK builds them. A module sees the includes
# its LOCAL_STATIC_LIBRARIES export, those they need included.
MODULES += $(LOCAL_MODULE)
EXPORTS_$(LOCAL_MODULE) := $(LOCAL_EXPORT_C_INCLUDES)
NEEDS_$(LOCAL_MODULE) := $(LOCAL_STATIC_LIBRARIES)
$(LOCAL_MODULE)_OBJS := $(foreach s,$(LOCAL_SRC_FILES),$(OUT)/$(LOCAL_MODULE)/$(subst ..,__,$(basename $(s))).o)
$(LOCAL_MODULE)_INCLUDES := $(addprefix -I,$(LOCAL_C_INCLUDES) \
  $(foreach l,$(call zek_stub_needs,$(LOCAL_STATIC_LIBRARIES)),$(EXPORTS_$(l))))
$(LOCAL_MODULE)_CXXFLAGS := $(LOCAL_CFLAGS) $(LOCAL_CPPFLAGS) -fno-exceptions -fno-rtti -fPIC $($(LOCAL_MODULE)_INCLUDES)
$(LOCAL_MODULE)_CFLAGS := $(LOCAL_CFLAGS) -fPIC $(STUB_CFLAGS) $($(LOCAL_MODULE)_INCLUDES)

define zek_stub_object
$(OUT)/$(1)/$(subst ..,__,$(basename $(2))).o: $(LOCAL_PATH)/$(2)
	@mkdir -p $$(dir $$@)
	$(if $(filter %.c,$(2)),$$(CC) $$($(1)_CFLAGS),$$(CXX) $$($(1)_CXXFLAGS)) -c $$< -o $$@
endef
$(foreach s,$(LOCAL_SRC_FILES),$(eval $(call zek_stub_object,$(LOCAL_MODULE),$(s))))
