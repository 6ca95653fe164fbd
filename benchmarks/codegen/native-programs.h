// The programs of the code benchmark as C, compiled by gcc at -O2, with
// the ML programs' semantics: ML integers are tagged (2n + 1) and their
// additions stop the program on overflow; list cells have the ML layout
// (a descriptor word and two fields) and come from a bump arena.
#pragma once

#include <cstdint>

namespace native {

int64_t Fib(int64_t n);
// The tagged sum 0 + 1 + ... + (n - 1).
int64_t LoopSum(int64_t n);
// 1 + ... + n over the list [1, ..., n] built in `arena` (3n words).
int64_t SumList(int64_t n, uint64_t* arena);
double DotProduct(const double* a, const double* b, int64_t n);
uint64_t SwitchDispatch(int64_t n);

}  // namespace native
