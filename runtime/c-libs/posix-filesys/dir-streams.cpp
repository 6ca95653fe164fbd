// The set of open directory streams.
#include "dir-streams.h"

#include <unordered_set>

namespace {

std::unordered_set<DIR*>& Streams()
{
    static std::unordered_set<DIR*> streams;
    return streams;
}

}  // namespace

DIR* OpenDirStream(MLValue v)
{
    // The pointer is only looked up in the set, never followed, so a closed stream or an arbitrary
    // value just yields null.
    DIR* dir = PtrOf<DIR>(v);
    return Streams().count(dir) != 0 ? dir : nullptr;
}

void AddDirStream(DIR* dir) { Streams().insert(dir); }

void RemoveDirStream(DIR* dir) { Streams().erase(dir); }
