// What generated code does to the heap, for tests of the collector: stores
// through the write barrier, and an address-independent fingerprint of the
// graph reachable from a value.
#pragma once

#include <cstdint>

#include "ml-base.h"

struct MLState;

// Adds a store-list cell for the slot at the allocation pointer (two words,
// no descriptor), then stores v into it.  The caller leaves room (16 bytes).
void StoreWithBarrier(MLState* msp, Word* slot, MLValue v);

// A hash of the graph reachable from v: object kinds, lengths, tagged and
// raw contents, and the shape of sharing (objects are numbered in the order
// a depth-first walk first meets them).  Weak pointers contribute whether
// they are nulled, not their targets; values outside the heap contribute
// their address.
uint64_t Fingerprint(MLValue v);

// Collects at the given level until *root lies in generation gen or older
// (root: a register of the ML state, or a variable of the caller);
// false when that does not happen within a bounded number of collections.
bool CollectUntilGen(MLState* msp, MLValue* root, int gen, int level);
