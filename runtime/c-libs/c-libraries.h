// The library records, one in the "-lib" source of each library directory.
#pragma once

#include "c-library.h"

// Each library source that includes this header defines its record as a const object at namespace
// scope, which C++ would otherwise keep private to that source; the earlier extern declaration
// gives it external linkage, so CLibs can take its address.
extern const CLibrary TALVO_RunT_Library;
extern const CLibrary TALVO_Sig_Library;
extern const CLibrary TALVO_Prof_Library;
extern const CLibrary TALVO_Time_Library;
extern const CLibrary TALVO_Date_Library;
extern const CLibrary TALVO_Math_Library;
extern const CLibrary TALVO_Sock_Library;
extern const CLibrary POSIX_Error_Library;
extern const CLibrary POSIX_FileSys_Library;
extern const CLibrary POSIX_IO_Library;
extern const CLibrary POSIX_ProcEnv_Library;
extern const CLibrary POSIX_Process_Library;
extern const CLibrary POSIX_Signal_Library;
extern const CLibrary POSIX_SysDB_Library;
extern const CLibrary POSIX_TTY_Library;
extern const CLibrary POSIX_OS_Library;
extern const CLibrary UNIX_Dynload_Library;
extern const CLibrary CodeGen_Library;
