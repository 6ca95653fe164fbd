#include "dl-handles.h"

#include <cstdint>
#include <unordered_map>

namespace {

// Handles with opens left; a handle leaves when its count reaches 0, as the
// loader may then reuse its address for another library.
std::unordered_map<void*, uint64_t>& Opens()
{
    static std::unordered_map<void*, uint64_t> opens;
    return opens;
}

bool InvalidHandlePending = false;

}  // namespace

void CountOpen(void* handle) { Opens()[handle]++; }

bool HasOpens(void* handle) { return Opens().count(handle) != 0; }

void CountClose(void* handle)
{
    auto it = Opens().find(handle);
    if (--it->second == 0) Opens().erase(it);
}

void NoteInvalidHandle() { InvalidHandlePending = true; }

void NoteLoaderCall() { InvalidHandlePending = false; }

bool TakeInvalidHandle()
{
    bool pending = InvalidHandlePending;
    InvalidHandlePending = false;
    return pending;
}
