// The registry of ML-callable C functions: libraries of named functions that
// ML code binds by library name and function name, then calls.
//
// Every C function takes the ML state and one ML value (several arguments
// arrive as one tuple) and returns one ML value.  It may build up to 8192
// bytes at the allocation pointer without a check (the run loop leaves that
// much room before each call); larger or variable-sized results go through
// the ML_ allocation functions.  It fails by returning the packet that
// RaiseSysError builds.
#pragma once

#include "ml-base.h"

struct MLState;

using CFunPtr = MLValue (*)(MLState* msp, MLValue arg);

// A row of a library's function table; the table ends with a row whose name
// is null.  The row's address is the function's handle: binding returns it,
// ML code passes it back with every call, the C-symbol table names it.
struct CFunction {
    const char* name;
    CFunPtr fn;
};

struct CLibrary {
    const char* name;       // what ML code binds by, such as "TALVO-RunT"
    const char* version;    // descriptive only
    const char* date;       // descriptive only
    void (*init)(int argc, char** argv);  // run once with (0, 0); may be null
    const CFunction* cfuns;
};

// Every library, in the order of initialisation, registration and binding,
// then a null pointer.
extern const CLibrary* const CLibs[];

// Runs each library's initialiser and registers each of its functions in the
// C-symbol table as "<library>.<function>".  Once, at start-up, before any
// heap image is read.
void InitCFunList();

// The row of the function named fnName in the first library named libName;
// unit when there is none (no other library is searched).
MLValue BindCFun(const char* libName, const char* fnName);
