// The table of all C-function libraries, their registration in the C-symbol
// table, and binding by name.  The tables are immutable, so a row address
// that BindCFun returned stays valid for the life of the process.
#include "c-libraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c-globals.h"
#include "messages.h"

const CLibrary* const CLibs[] = {
    &TALVO_RunT_Library,
    &TALVO_Sig_Library,
    &TALVO_Prof_Library,
    &TALVO_Time_Library,
    &TALVO_Date_Library,
    &TALVO_Math_Library,
    &TALVO_Sock_Library,
    &POSIX_Error_Library,
    &POSIX_FileSys_Library,
    &POSIX_IO_Library,
    &POSIX_ProcEnv_Library,
    &POSIX_Process_Library,
    &POSIX_Signal_Library,
    &POSIX_SysDB_Library,
    &POSIX_TTY_Library,
    &POSIX_OS_Library,
    &UNIX_Dynload_Library,
    &CodeGen_Library,
    nullptr,
};

namespace {

// "<library>.<function>", allocated for good: the C-symbol table keeps it.
const char* SymbolName(const char* lib, const char* fn)
{
    size_t n = strlen(lib) + strlen(fn) + 2;
    char* name = static_cast<char*>(malloc(n));
    if (name == nullptr)
        Die("unable to allocate C symbol name");
    snprintf(name, n, "%s.%s", lib, fn);
    return name;
}

}  // namespace

void InitCFunList()
{
    for (const CLibrary* const* lib = CLibs; *lib != nullptr; lib++) {
        if ((*lib)->init != nullptr)
            (*lib)->init(0, nullptr);
        for (const CFunction* f = (*lib)->cfuns; f->name != nullptr; f++)
            RecordCSymbol(SymbolName((*lib)->name, f->name), PtrToML(f));
    }
}

MLValue BindCFun(const char* libName, const char* fnName)
{
    for (const CLibrary* const* lib = CLibs; *lib != nullptr; lib++) {
        if (strcmp((*lib)->name, libName) != 0)
            continue;
        for (const CFunction* f = (*lib)->cfuns; f->name != nullptr; f++)
            if (strcmp(f->name, fnName) == 0)
                return PtrToML(f);
        return MLUnit;
    }
    return MLUnit;
}
