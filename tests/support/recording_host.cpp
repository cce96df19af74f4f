// SPDX-License-Identifier: Zlib
#include "recording_host.h"

#include <cstring>

// Holds the globals the engine works on and answers its hooks. The two eff hooks store their value
// in the slot before a Call goes into calls, so tests can check the order of calls as well as
// their effect. This state outlives a test, so reset comes before each new scenario.
_EFF _eff[ZEK_SLOTS];
_PSG _psg;
uint8_t _pause;
int16_t* TONE1[ZEK_KEYS];
int16_t* TONE2[ZEK_KEYS];
int16_t* TONE3[ZEK_KEYS];
int16_t* TONE4[ZEK_KEYS];

namespace zekhost {

std::vector<Call> calls;
bool recording = true;
int muted = 0;
void (*afterFlag)(_EFF* e, uint16_t flag) = nullptr;

namespace {
int slotIndex(const _EFF* e)
{
    for (int i = 0; i < ZEK_SLOTS; ++i)
        if (e == &_eff[i]) return i;
    return -1;
}

void record(Call c)
{
    if (recording) calls.push_back(c);
}
}  // namespace

void reset()
{
    std::memset(_eff, 0, sizeof _eff);
    std::memset(&_psg, 0, sizeof _psg);
    _pause = 0;
    for (int i = 0; i < ZEK_KEYS; ++i) TONE1[i] = TONE2[i] = TONE3[i] = TONE4[i] = nullptr;
    calls.clear();
    recording = true;
    muted = 0;
    afterFlag = nullptr;
}

std::vector<Call> callsFor(int slot)
{
    // Mute calls carry slot -1, like those for an effect outside _eff, so they are left out by
    // kind.
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.hook != Hook::kMute && c.slot == slot) out.push_back(c);
    return out;
}

}  // namespace zekhost

extern "C" void eff_pos(_EFF* e, uint32_t p)
{
    e->pos = p;
    zekhost::record(zekhost::pos(zekhost::slotIndex(e), p));
}

extern "C" void eff_flag(_EFF* e, uint16_t f)
{
    e->flag = f;
    zekhost::record(zekhost::flag(zekhost::slotIndex(e), f));
    // Runs last, so the callback finds the flag stored and the call recorded.
    if (zekhost::afterFlag) zekhost::afterFlag(e, f);
}

extern "C" int zem_getmute(void)
{
    zekhost::record(zekhost::mute(zekhost::muted));
    return zekhost::muted;
}
