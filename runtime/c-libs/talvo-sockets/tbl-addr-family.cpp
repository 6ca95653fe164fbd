// The address families that this system has, by its own numbers: ML code
// learns them from this table and hands them back to "socket".
#include <iterator>

#include "sock-util.h"

namespace {

SysConst AddrFamilies[] = {
    {AF_UNIX, "UNIX"},
    {AF_INET, "INET"},
    {AF_SNA, "SNA"},
    {AF_DECnet, "DECnet"},
    {AF_APPLETALK, "APPLETALK"},
    {AF_ROUTE, "ROUTE"},
};

}  // namespace

SysConstTable _Sock_AddrFamily = {int32_t(std::size(AddrFamilies)), AddrFamilies};
