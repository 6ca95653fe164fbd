// The "POSIX-IO" library: its function table and record.
#include "c-libraries.h"
#include "posix-io.h"

namespace {

// Pairs the names of the descriptor I/O calls with their C functions. The null pair marks the end,
// since no count goes with the table: new entries belong above it.
const CFunction CFunTable[] = {
    {"osval", _ml_P_IO_osval},
    {"pipe", _ml_P_IO_pipe},
    {"dup", _ml_P_IO_dup},
    {"dup2", _ml_P_IO_dup2},
    {"close", _ml_P_IO_close},
    {"read", _ml_P_IO_read},
    {"readbuf", _ml_P_IO_readbuf},
    {"write", _ml_P_IO_write},
    {"writebuf", _ml_P_IO_writebuf},
    {"fcntl_d", _ml_P_IO_fcntl_d},
    {"fcntl_gfd", _ml_P_IO_fcntl_gfd},
    {"fcntl_sfd", _ml_P_IO_fcntl_sfd},
    {"fcntl_gfl", _ml_P_IO_fcntl_gfl},
    {"fcntl_sfl", _ml_P_IO_fcntl_sfl},
    {"fcntl_l", _ml_P_IO_fcntl_l},
    {"lseek", _ml_P_IO_lseek},
    {"fsync", _ml_P_IO_fsync},
    {nullptr, nullptr},
};

}  // namespace

// CFunTable is local to its file; this record carries the pointer to it.
const CLibrary POSIX_IO_Library = {"POSIX-IO", "1.0", "February 16, 1995", nullptr, CFunTable};
