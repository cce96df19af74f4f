// SPDX-License-Identifier: Zlib
// A test host for the engine: defines the globals and hooks that a game would,
// and records every hook call in order. No test framework needed, so fuzz
// targets and differential tests can link it too.
#ifndef ZEK_SUPPORT_RECORDING_HOST_H
#define ZEK_SUPPORT_RECORDING_HOST_H

#include "zemint.h"

#include <cstdint>
#include <vector>

namespace zekhost {

enum class Hook { kPos, kFlag, kMute };

struct Call {
    Hook hook;
    int slot;        // index in _eff; -1 for zem_getmute or a slot outside it
    uint32_t value;  // position, flag, or the mute answer

    bool operator==(const Call& o) const { return hook == o.hook && slot == o.slot && value == o.value; }
    bool operator!=(const Call& o) const { return !(*this == o); }
};

inline Call pos(int slot, uint32_t p) { return {Hook::kPos, slot, p}; }
inline Call flag(int slot, uint32_t f) { return {Hook::kFlag, slot, f}; }
inline Call mute(int answer) { return {Hook::kMute, -1, static_cast<uint32_t>(answer)}; }

extern std::vector<Call> calls;  // every hook call since the last reset or clear
extern bool recording;           // false: hooks still act, but nothing is recorded
extern int muted;                // what zem_getmute() answers
// Called at the end of every eff_flag when set: a host that acts on what it
// hears, as one that takes an ended effect's data back.
extern void (*afterFlag)(_EFF* e, uint16_t flag);

// All globals to zero (tone tables emptied), mute off, recording on, no calls,
// no afterFlag.
void reset();

// The recorded calls that concern one slot, in order.
std::vector<Call> callsFor(int slot);

}  // namespace zekhost

#endif
