// The files of the system store 32-bit fields big-endian; the host is
// little-endian.
#include "options.h"

uint32_t SwapBytes32(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
}
