// What the run loop needs of signal delivery: choosing the code to deliver,
// the handler's argument with its resume continuation, and the resumption.
#pragma once

#include "ml-base.h"

struct MLState;
struct VProcState;

// Picks the next pending signal code in cyclic order and marks all its
// occurrences handled (sigCode, sigCount).  One code must be pending.
void ChooseSignal(VProcState* vsp);
// {sigCode, sigCount, resume continuation} at the allocation pointer.
MLValue MakeHandlerArg(MLState* msp, MLValue resumeCode);
// Reloads the interrupted registers from the continuation in closureReg.
void LoadResumeState(MLState* msp);
