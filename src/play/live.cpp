// SPDX-License-Identifier: Zlib
#include "live.h"

#include <unistd.h>

#ifdef ZEKPLAY_LIVE
#include "options.h"
#include "zektones.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#endif

namespace play {

bool stdinIsTerminal() { return isatty(0) == 1; }

#ifndef ZEKPLAY_LIVE

bool liveBuiltIn() { return false; }

int playLive(Session&, Effects*) { return 1; }  // zekplay asks liveBuiltIn() first

#else

bool liveBuiltIn() { return true; }

namespace {

// The device asks for bytes in its own portions; the session renders whole
// blocks of -b bytes, so that live and offline renders take up effects at
// the same samples. A block waits here until the device has taken it all.
struct Device {
    Session* session;
    std::vector<int16_t> block;        // the block being handed out
    size_t at = 0;                     // bytes of it handed out
    size_t filled = 0;                 // bytes in it
    std::atomic<bool> drained{false};  // the device has been handed every rendered byte
};

// SDL's audio thread: no lock, no allocation, no I/O.
void SDLCALL fill(void* user, Uint8* out, int len)
{
    Device& d = *static_cast<Device*>(user);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(d.block.data());
    while (len > 0) {
        if (d.at == d.filled) {
            d.at = 0;
            d.filled = render(*d.session, d.block.data()) * 2;
            if (d.filled == 0) {
                std::memset(out, 0, size_t(len));  // finished: silence until the device closes
                d.drained.store(true, std::memory_order_release);
                return;
            }
        }
        const size_t n = std::min(size_t(len), d.filled - d.at);
        std::memcpy(out, block + d.at, n);
        out += n;
        len -= int(n);
        d.at += n;
    }
}

}  // namespace

int playLive(Session& s, Effects* keys)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(3, std::string("Could not start the audio: ") + SDL_GetError());
    Device d{&s, std::vector<int16_t>(s.block)};
    SDL_AudioSpec want{};
    want.freq = ZEK_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = Uint16(std::min<size_t>(s.block, 32768));  // SDL counts in 16 bits
    want.callback = fill;
    want.userdata = &d;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts if the device differs.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(3, "Could not open the audio device: " + why);
    }
    SDL_PauseAudioDevice(device, 0);
    int status = 0;
    if (keys) {
        status = audition(s, d.drained, *keys);
    } else {
        // The main thread as a game's: post what comes due, until the device
        // has had the last sample (SDL plays out a buffer once it is filled).
        while (!d.drained.load(std::memory_order_acquire)) {
            postDue(s);
            SDL_Delay(5);
        }
    }
    SDL_CloseAudioDevice(device);  // joins SDL's audio thread
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return status;
}

#endif

}  // namespace play
