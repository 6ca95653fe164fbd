// The handles that this process's dlopen returned, each with the number of
// its opens that no dlclose has balanced yet.  The loader is given only
// handles with opens left: any other word that ML code passes as a handle
// (never opened, or closed as often as opened) would crash inside it.
#pragma once

// One more open of a handle that dlopen returned.
void CountOpen(void* handle);
// Whether the handle has opens left.
bool HasOpens(void* handle);
// One open fewer of a handle that HasOpens.
void CountClose(void* handle);

// A call that refuses a handle leaves "invalid handle" for the next
// dlerror in place of the loader's error; a later call that reaches the
// loader replaces it, as the loader's own errors replace one another.
void NoteInvalidHandle();
void NoteLoaderCall();
// Whether "invalid handle" is pending; clears it.
bool TakeInvalidHandle();
