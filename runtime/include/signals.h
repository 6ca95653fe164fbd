// Signals: the operating-system handlers, delivery to the ML handler, the
// signal states and masks that ML code sets, and the profiling tick.
//
// Signal codes are the platform's signal numbers, and 32 (GCSignalCode) is
// the GC pseudo-signal, which never reaches the operating system.  The
// handlers only count into VProcState and, when ML code runs, force it into
// the runtime at its next limit test; the run loop then delivers.
#pragma once

#include <csignal>
#include <cstdint>

#include "ml-base.h"
#include "sys-const.h"

struct MLState;
struct VProcState;

// Signal states as ML code sees them.
constexpr int SigStateIgnore = 0;
constexpr int SigStateDefault = 1;
constexpr int SigStateEnabled = 2;

// The 18 signals that ML code knows, in the order ML code lists them: the
// 17 operating-system ones, then the GC pseudo-signal.
extern const SysConstTable SigTbl;
constexpr int NumSysSigs = 17;
// The row of SigTbl for a code, or -1; rows below NumSysSigs are the
// operating-system signals.
int SigTblIndex(int64_t code);

// Unit, or the ML array whose words the profiling tick counts into.
extern MLValue ProfCntArray;

// ---- installation and the operating-system handlers ----
// Every handler runs with SA_SIGINFO and all signals blocked.
void InitFaultHandlers();
// Puts back the default action of every signal that one of these handlers
// holds; run before the virtual processor is freed.
void ResetSignalHandlers();
void FaultHandler(int sig, siginfo_t* info, void* context);
void CSigHandler(int sig, siginfo_t* info, void* context);
void ProfSigHandler(int sig, siginfo_t* info, void* context);

// ---- delivery (the run loop) ----
// Picks the next pending code after nextPendingSig in cyclic order and marks
// all its occurrences handled (sigCode, sigCount); sigCount is 0 and sigCode
// 0 when, after one full cycle, no code is pending.
void ChooseSignal(VProcState* vsp);
// {sigCode, sigCount, resume continuation} at the allocation pointer.
MLValue MakeHandlerArg(MLState* msp, MLValue resumeCode);
// The resume continuation alone, at the allocation pointer.
MLValue MakeResumeCont(MLState* msp, MLValue resumeCode);
// Reloads the interrupted registers from the continuation in closureReg,
// and leaves the interrupted code as much room as its collector call
// promised it.
void LoadResumeState(MLState* msp);

// ---- the interface of the signal and profiling libraries ----
MLValue ListSignals(MLState* msp);
int GetSignalState(VProcState* vsp, int code);
void SetSignalState(VProcState* vsp, int code, int state);
MLValue GetSignalMask(MLState* msp);
void SetSignalMask(MLValue sigList);
int PauseUntilSignal(VProcState* vsp);
void EnableProfSignals();
void DisableProfSignals();
