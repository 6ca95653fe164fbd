// Allocation of ML objects by the runtime's own code.
//
// Objects of at most SmallObjMaxWords data words are built at the ML state's
// allocation pointer without a check: the caller guarantees the room (the
// run loop leaves more than CCallRoomSzB bytes before each C call).  Larger
// ones go straight into generation 1, after a collection when the arena of
// their kind lacks room.  Any function here that may collect invalidates
// every heap value that the caller holds outside the ML state and CRoots.
#pragma once

#include <cstddef>

#include "ml-base.h"
#include "sys-const.h"

struct MLState;

MLValue ML_CString(MLState* msp, const char* s);
MLValue ML_CStringList(MLState* msp, char** strs);
MLValue ML_AllocString(MLState* msp, size_t len);
MLValue ML_AllocBytearray(MLState* msp, size_t len);
MLValue ML_AllocRealdarray(MLState* msp, size_t n);
MLValue ML_AllocRaw(MLState* msp, size_t nWords);
MLValue ML_AllocRaw64(MLState* msp, size_t nWords);
MLValue ML_AllocCData(MLState* msp, size_t nBytes);
MLValue ML_CData(MLState* msp, const void* src, size_t nBytes);
void ML_ShrinkRaw(MLState* msp, MLValue obj, size_t nWords);
MLValue ML_AllocArrayData(MLState* msp, size_t n, MLValue initVal);
MLValue ML_AllocArray(MLState* msp, size_t n, MLValue initVal);
MLValue ML_AllocVector(MLState* msp, size_t n, MLValue list);
MLValue ML_SysConst(MLState* msp, const SysConstTable* table, int number);
MLValue ML_SysConstList(MLState* msp, const SysConstTable* table);
MLValue ML_AllocCode(MLState* msp, const void* src, size_t len);
MLValue RecordConcat(MLState* msp, MLValue r1, MLValue r2);
