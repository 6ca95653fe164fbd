// The load path of start-up.
#pragma once

struct HeapParams;

// Reads the heap image at imagePath (the image linked into the program when
// null) and runs the saved ML program until it returns.
void LoadML(const char* imagePath, HeapParams* params);
