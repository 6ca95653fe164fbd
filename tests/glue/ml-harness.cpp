/*
 * Wraps assembly routines in ML closures, runs them through ApplyMLFn and decodes what they
 * report. ApplyCode enters a routine directly, while ApplyVia hands it a pair (g, x); the binding
 * and C-call helpers build on ApplyVia with bind_cfun_v or callc_v as g. Code objects are
 * assembled in a byte buffer first and then allocated in one piece.
 */
#include "ml-harness.h"

#include <cstring>
#include <vector>

#include "ml-alloc.h"
#include "ml-globals.h"
#include "ml-state.h"
#include "ml-values.h"
#include "run-ml.h"

MLValue CodeValue(MLCode code) { return reinterpret_cast<MLValue>(code); }

MLValue MkClosure(MLState* msp, MLValue code) { return MkTuple(msp, {code}); }

MLValue ApplyCode(MLState* msp, MLCode code, MLValue arg)
{
    MLValue f = MkClosure(msp, code);
    return ApplyMLFn(msp, f, arg, false);
}

MLValue ApplyVia(MLState* msp, MLCode via, MLValue g, MLValue x)
{
    MLValue f = MkClosure(msp, via);
    MLValue arg = MkTuple(msp, {g, x});
    return ApplyMLFn(msp, f, arg, false);
}

// The tag: the name, at least one zero byte, zeros up to the last byte,
// which holds the tag's length in words.
MLValue MkCodeObject(MLState* msp, MLCode begin, MLCode end, const std::string& source)
{
    const char* from = reinterpret_cast<const char*>(begin);
    return MkCodeObject(msp, from, size_t(reinterpret_cast<const char*>(end) - from), source);
}

MLValue MkCodeObject(MLState* msp, const void* code, size_t codeLen, const std::string& source)
{
    // The code is padded to a multiple of 8 so that the tag starts on a word boundary.
    size_t padded = (codeLen + 7) & ~size_t(7);
    // The 2 counts the zero byte and the length byte: 14 characters fit in 2 words, 15 need 3.
    size_t tagWords = (source.size() + 2 + 7) / 8;
    std::vector<char> bytes(padded + 8 * tagWords, 0);
    memcpy(bytes.data(), code, codeLen);
    memcpy(bytes.data() + padded, source.data(), source.size());
    // The length has to fit in this one byte, so a name can have at most 2038 characters (255
    // words).
    bytes.back() = char(tagWords);
    return ML_AllocCode(msp, bytes.data(), bytes.size());
}

MLValue BindFromML(MLState* msp, const char* lib, const char* fn)
{
    MLValue names = MkTuple(msp, {MkString(msp, lib), MkString(msp, fn)});
    return ApplyVia(msp, ml_tail_call, StaticValue(bind_cfun_v), names);
}

MLValue CallFromML(MLState* msp, MLCode via, const CFunction& row, MLValue arg)
{
    return ApplyVia(msp, via, StaticValue(callc_v), MkTuple(msp, {CFunValue(row), arg}));
}

Caught ReadCaught(MLValue catchResult)
{
    std::vector<MLValue> f = GetFields(catchResult);
    return {f[0] == MLTrue, f[1]};
}
