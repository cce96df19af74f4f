// SPDX-License-Identifier: Zlib
// A literal reference renderer of the zek engine, kept beside the tests so that
// the shipped engine, however it is optimised, can be compared against the
// plain per-sample algorithm: clear, gates, slots 0..255 one sample at a time,
// then the six channels sample by sample with the sequencer and the fade.
// It owns a private copy of every global, so both can run from the same state.
#ifndef ZEK_SUPPORT_REF_H
#define ZEK_SUPPORT_REF_H

#include "recording_host.h"
#include "zemint.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zekref {

struct RefState {
    _EFF eff[ZEK_SLOTS];
    _PSG psg;
    uint8_t pause;
    int16_t* tone[4][ZEK_KEYS];
    int mute;                        // what the mute hook answers
    std::vector<zekhost::Call> log;  // every hook call, in order, as the test host records them
};

// Renders one buffer exactly as zekbuf does, on st instead of the globals.
void refZekbuf(RefState& st, uint8_t* buf, size_t size);

// The engine against the reference, on the globals and hooks of the test host
// that the program links.

// The engine's globals and the host's mute answer become st.
void loadGlobals(const RefState& st);

// st becomes the engine's globals and the host's mute answer; its log empty.
void storeGlobals(RefState& st);

// Renders size bytes through zekbuf into eng and through the reference into
// ref, both filled alike by the caller, and tells the first difference in
// the buffers, the hook calls (the engine's as the host records them) or the
// state afterwards; empty when there is none.
std::string compareRender(RefState& st, uint8_t* eng, uint8_t* ref, size_t size);

}  // namespace zekref

#endif
