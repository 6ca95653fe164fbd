// Start-up steps that live in parts of the runtime not written yet.  Until
// each is written, its stand-in in later-steps.cpp stops the process, so
// that runtime never ends successfully without having run ML code.  Each
// declaration moves to the header of the real function when that is written.
#pragma once

struct MLState;
struct HeapParams;

MLState* ImportHeapImage(const char* fname, HeapParams* params);
