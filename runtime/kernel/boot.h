// Booting: building an ML world from a boot list of compiled units instead
// of a heap image.
#pragma once

struct HeapParams;

// Creates a fresh ML state and heap, then publishes the runtime's
// compilation unit or loads one bin file for each entry of the boot list,
// in order; frees the ML state after the last entry.  Every failure ends
// the process: a boot list or bin file that cannot be opened with status 1
// after an Error, anything malformed through Die.
void BootML(const char* bootList, HeapParams* params);
