// What generated code does to the heap, for tests of the collector: stores
// through the write barrier, and an address-independent fingerprint of the
// graph reachable from a value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What a collection must keep of the graph reachable from a value, where
// Fingerprint would also see a weak pointer nulled as it may be: the
// graph's hash with weak pointers set aside (each hashes as a live one,
// without its target), and the weak pointers in the order the walk first
// meets them.  A live one holds the hash of its target, walked on from
// what the graph holds strongly (so an object met there keeps its number),
// and the weak pointers met only in that walk.
struct WeakShape {
    bool live;
    bool held;          // its target is an object the enclosing walk met
    uint64_t target;
    std::vector<WeakShape> inner;
};
struct GraphShape {
    uint64_t strong;
    std::vector<WeakShape> weaks;
};
GraphShape ShapeOf(MLValue v);
// "" when after is what a collection may make of before: every weak pointer
// live as it was (its target the same), or nulled when the graph did not
// hold its target strongly; a nulled one stays nulled, the rest is as it
// was.  Otherwise the first change.
std::string ShapeChange(const GraphShape& before, const GraphShape& after);

// Collects at the given level until *root lies in generation gen or older
// (root: a register of the ML state, or a variable of the caller);
// false when that does not happen within a bounded number of collections.
bool CollectUntilGen(MLState* msp, MLValue* root, int gen, int level);
