// What the tests look at of the library's context, answered by code built
// as LLVM is (context-probe.cpp); the tests themselves, whose fixtures
// derive from classes built with RTTI, are built with it too.
#pragma once

// Deletes the context, if any: the test goes on as a fresh process would.
void DropContext();
// Whether the context is for the machine's own target.
bool ContextIsNative();
// Whether LLVM's registration of the machine's own target has run.
bool NativeTargetReady();
