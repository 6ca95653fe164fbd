// The "POSIX-FileSys" library: its function table and record.
#include "c-libraries.h"
#include "posix-filesys.h"

namespace {

// Binds the names of the file-system calls to the C functions that carry them out, and publishes
// the table through one library record. The functions share one signature, the ML state and a
// single argument value, so a call with several arguments takes them as a record. The pair of null
// pointers ends the table, which has no count beside it: new entries go above that pair.
const CFunction CFunTable[] = {
    {"osval", _ml_P_FileSys_osval},
    {"chdir", _ml_P_FileSys_chdir},
    {"getcwd", _ml_P_FileSys_getcwd},
    {"openf", _ml_P_FileSys_openf},
    {"umask", _ml_P_FileSys_umask},
    {"link", _ml_P_FileSys_link},
    {"rename", _ml_P_FileSys_rename},
    {"symlink", _ml_P_FileSys_symlink},
    {"mkdir", _ml_P_FileSys_mkdir},
    {"mkfifo", _ml_P_FileSys_mkfifo},
    {"unlink", _ml_P_FileSys_unlink},
    {"rmdir", _ml_P_FileSys_rmdir},
    {"readlink", _ml_P_FileSys_readlink},
    {"stat", _ml_P_FileSys_stat},
    {"lstat", _ml_P_FileSys_lstat},
    {"fstat", _ml_P_FileSys_fstat},
    {"access", _ml_P_FileSys_access},
    {"chmod", _ml_P_FileSys_chmod},
    {"fchmod", _ml_P_FileSys_fchmod},
    {"ftruncate", _ml_P_FileSys_ftruncate},
    {"chown", _ml_P_FileSys_chown},
    {"fchown", _ml_P_FileSys_fchown},
    {"utime", _ml_P_FileSys_utime},
    {"pathconf", _ml_P_FileSys_pathconf},
    {"fpathconf", _ml_P_FileSys_fpathconf},
    {"opendir", _ml_P_FileSys_opendir},
    {"readdir", _ml_P_FileSys_readdir},
    {"rewinddir", _ml_P_FileSys_rewinddir},
    {"closedir", _ml_P_FileSys_closedir},
    {nullptr, nullptr},
};

}  // namespace

// Being const, this has internal linkage unless a declaration already seen makes it extern.
const CLibrary POSIX_FileSys_Library = {"POSIX-FileSys", "1.0", "February 16, 1995", nullptr, CFunTable};
