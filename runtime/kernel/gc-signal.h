// The GC pseudo-signal (code 32), counted after collections.
#pragma once

struct VProcState;

// Counts the GC signal when ML code has enabled it (SigStateEnabled), the level
// reaches the threshold, and no handler for it is running.
void GCSignal(VProcState* vsp, int level);
