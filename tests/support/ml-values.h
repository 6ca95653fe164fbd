// ML values built from C++ and read back.  Builders allocate at the
// allocation pointer (or through the ML_ functions), so the room rules of
// the runtime apply: at most 8192 bytes between collections unless the
// caller checks NeedGC.  Readers accept a record wherever it lies,
// including a bare pair in a pair arena.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ml-base.h"

struct MLState;

MLValue MkInt(int64_t n);
MLValue MkString(MLState* msp, std::string_view s);
MLValue MkTuple(MLState* msp, std::initializer_list<MLValue> fields);
MLValue MkTuple(MLState* msp, const std::vector<MLValue>& fields);
MLValue MkList(MLState* msp, const std::vector<MLValue>& elems);
MLValue MkRef(MLState* msp, MLValue v);
MLValue MkArray(MLState* msp, const std::vector<MLValue>& elems);
MLValue MkVector(MLState* msp, const std::vector<MLValue>& elems);
MLValue MkRealArray(MLState* msp, const std::vector<double>& elems);
MLValue MkReal(MLState* msp, double d);
MLValue MkWord(MLState* msp, uint64_t w);
MLValue MkWeak(MLState* msp, MLValue target);

int64_t GetInt(MLValue v);
std::string GetString(MLValue s);
// Fields of a record; a pair-arena pair has two.
std::vector<MLValue> GetFields(MLValue r);
std::vector<MLValue> GetList(MLValue l);
// Elements of a polymorphic array or vector (by its header).
std::vector<MLValue> GetSeq(MLValue hdr);
double GetReal(MLValue r);
uint64_t GetWord(MLValue w);
// Number of fields of a record as the collector sees it.
size_t RecordLength(MLValue r);
