/*
 * Reads and resets the global gContext; DropContext leaves it null, so a repeated drop is harmless
 * and ContextIsNative then answers false.
 */
#include "context-probe.h"

#include "codegen/codegen.h"
#include "context.hpp"
#include "target-info.hpp"

using talvo::cfgcg::TargetInfo;

void DropContext()
{
    delete gContext;
    gContext = nullptr;
}

bool ContextIsNative() { return gContext != nullptr && gContext->target == TargetInfo::native; }

bool NativeTargetReady() { return TargetInfo::native->llvmReady; }
