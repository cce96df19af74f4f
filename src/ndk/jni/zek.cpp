// The zek sound engine (placeholder until the renderer lands): silence.
#include "zemint.h"

#include <cstring>

extern "C" void zekbuf(uint8_t* buf, size_t size)
{
    std::memset(buf, 0, size);
}
