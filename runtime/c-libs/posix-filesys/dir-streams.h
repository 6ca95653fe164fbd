// The directory streams that opendir has handed to ML code and closedir has
// not yet closed.  ML code may pass any value back as a stream, a closed
// one included; only a value of this set is a DIR* that may be used.
#pragma once

#include <dirent.h>

#include "ml-base.h"

// The stream that v is, or null when v is no open stream.
DIR* OpenDirStream(MLValue v);
void AddDirStream(DIR* dir);
void RemoveDirStream(DIR* dir);
