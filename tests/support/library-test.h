// A fixture for a library's tests that calls its rows as ML code does,
// through the run loop, or directly.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "c-library.h"
#include "call-room.h"
#include "gc.h"
#include "ml-harness.h"

// Every row of the library is bound by ML code when the fixture is made:
// binding runs ML code, whose collection would move an argument built
// before it.
class LibraryTest : public CFunRoomTest {
protected:
    explicit LibraryTest(const CLibrary& lib) : lib_(lib)
    {
        for (const CFunction* f = lib.cfuns; f->name != nullptr; f++) rows_[f->name] = BindRow(lib.name, f->name);
    }
    const CFunction& Row(const char* fn) const
    {
        auto it = rows_.find(fn);
        if (it == rows_.end() || it->second == nullptr)
            throw std::logic_error(std::string(lib_.name) + " binds no " + fn);
        return *it->second;
    }
    // fn applied to arg by ML code: the result, or what ML code caught.
    MLValue Call(const char* fn, MLValue arg) { return CallFromML(msp_, ml_tail_call, Row(fn), arg); }
    Caught Catch(const char* fn, MLValue arg) { return ReadCaught(CallFromML(msp_, ml_catch, Row(fn), arg)); }
    // fn applied to arg directly: nothing of the run loop runs before or
    // after it.
    MLValue Direct(const char* fn, MLValue arg) { return Row(fn).fn(msp_, arg); }
    // Direct, from only the room the run loop promises (CallInRoom), after
    // a collection that makes space for the filler.
    MLValue InRoom(const char* fn, MLValue arg)
    {
        InvokeGCWithRoots(msp_, 0, &arg, nullptr);
        return CallInRoom(Row(fn), arg);
    }

    const CLibrary& lib_;

private:
    std::map<std::string, const CFunction*> rows_;
};
