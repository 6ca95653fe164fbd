// The "TALVO-Sockets" library: its function table and record.
#include "c-libraries.h"

namespace {

// The library needs no set-up.
void init_fn(int, char**) {}

const CFunction CFunTable[] = {
    {nullptr, nullptr},
};

}  // namespace

const CLibrary TALVO_Sock_Library = {"TALVO-Sockets", "1.0", "June 10, 1995", init_fn, CFunTable};
