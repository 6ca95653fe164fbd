// The socket types.
#include <iterator>

#include "sock-util.h"

namespace {

SysConst SockTypes[] = {
    {SOCK_STREAM, "STREAM"},
    {SOCK_DGRAM, "DGRAM"},
    {SOCK_RAW, "RAW"},
    {SOCK_RDM, "RDM"},
    {SOCK_SEQPACKET, "SEQPACKET"},
};

// Pins the numbers, so that a platform with other values fails to compile instead of handing ML
// code different ones.
static_assert(SOCK_STREAM == 1 && SOCK_DGRAM == 2 && SOCK_RAW == 3 && SOCK_RDM == 4 && SOCK_SEQPACKET == 5);

}  // namespace

SysConstTable _Sock_Type = {int32_t(std::size(SockTypes)), SockTypes};
