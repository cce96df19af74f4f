// A literal reference renderer of the zek engine, kept beside the tests so that
// the shipped engine, however it is optimised, can be compared against the
// plain per-sample algorithm: clear, gates, slots 0..255 one sample at a time,
// then the six channels sample by sample with the sequencer and the fade.
// It owns a private copy of every global, so both can run from the same state.
#ifndef ZEK_TESTS_DIFF_REF_H
#define ZEK_TESTS_DIFF_REF_H

#include "recording_host.h"
#include "zemint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zekref {

struct RefState {
    _EFF eff[256];
    _PSG psg;
    uint8_t pause;
    int16_t* tone[4][85];
    int mute;                   // what the mute hook answers
    std::vector<zekhost::Call> log;  // every hook call, in order, as the test host records them
};

// Renders one buffer exactly as zekbuf does, on st instead of the globals.
void ref_zekbuf(RefState& st, uint8_t* buf, size_t size);

}  // namespace zekref

#endif
