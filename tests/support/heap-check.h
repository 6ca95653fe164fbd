// A heap checker for tests: walks the allocation space, every arena of the
// generations in use and every big-object region, and verifies what must
// hold between collections:
//  - the sweep pointers of the arenas that are swept are at nextw, and no
//    weak pointer is left chained;
//  - every object has a known descriptor, at least one data word, and lies
//    inside its space; pair arenas hold bare pairs after two words of 1;
//  - the page map names every page of every space with its id;
//  - every pointer into the heap addresses the first data word of an
//    object (or lies inside a live big object);
//  - a pointer from a generation into the allocation space has its slot on
//    the store list; an array slot pointing into a younger generation has
//    its card set (or is on the store list); immutable objects never point
//    into younger generations;
//  - sequence headers point to data of the right kind and length;
//  - big-object regions are covered exactly by their descriptors, free
//    blocks are on the free list and objects on their generation's list.
#pragma once

#include <string>

struct MLState;

// "" when the heap is sound, else one line per problem (at most 20).
std::string CheckHeap(MLState* msp);
