// CPU time of the process and of major collections.  Each clock that
// GetCPUTime reports never runs backwards, whoever asks.
#pragma once

#include <cstdint>

struct VProcState;

struct CPUTime {
    int32_t seconds;
    int32_t uSeconds;
};

void InitTimers();
void GetCPUTime(CPUTime* user, CPUTime* sys);
void ResetTimers(VProcState* vsp);
void StartGCTimer(VProcState* vsp);
// Adds the user time since StartGCTimer to the GC time; stores that time in
// milliseconds when msOut is not null.
void StopGCTimer(VProcState* vsp, int64_t* msOut);
