# SPDX-License-Identifier: Zlib
# include $(BUILD_STATIC_LIBRARY): rules for OUT/lib$(LOCAL_MODULE).a from the
# module's sources, taken now (make reads rules later).
MODULES += $(LOCAL_MODULE)
EXPORTS_$(LOCAL_MODULE) := $(LOCAL_EXPORT_C_INCLUDES)
$(LOCAL_MODULE)_OBJS := $(foreach s,$(LOCAL_SRC_FILES),$(OUT)/$(LOCAL_MODULE)/$(subst ..,__,$(s:.cpp=.o)))
$(LOCAL_MODULE)_FLAGS := $(LOCAL_CFLAGS) $(LOCAL_CPPFLAGS) -fno-exceptions -fno-rtti \
  $(addprefix -I,$(LOCAL_C_INCLUDES) $(foreach l,$(LOCAL_STATIC_LIBRARIES),$(EXPORTS_$(l))))

define zek_stub_object
$(OUT)/$(1)/$(subst ..,__,$(2:.cpp=.o)): $(LOCAL_PATH)/$(2)
	@mkdir -p $$(dir $$@)
	$$(CXX) $$($(1)_FLAGS) -c $$< -o $$@
endef
$(foreach s,$(LOCAL_SRC_FILES),$(eval $(call zek_stub_object,$(LOCAL_MODULE),$(s))))

$(OUT)/lib$(LOCAL_MODULE).a: $($(LOCAL_MODULE)_OBJS)
	@rm -f $@
	$(AR) rcs $@ $^
