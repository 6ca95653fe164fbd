// Booting tests: a scratch directory per test, bin files and boot lists
// written there by tools/mkbin, and runtime started in it as a process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run-process.h"

class BootTest : public testing::Test {
protected:
    void SetUp() override;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void WriteFile(const std::string& name, const std::string& content) const;
    // The machine code of a unit of boot-units.S (boot_unit_<name>).
    static std::string UnitCode(const std::string& name);

    // mkbin.py bin -o <name> with the given options; fails the test when
    // the tool does.
    void MkBin(const std::string& name, const std::vector<std::string>& options) const;
    // A unit without code whose literals are the given program: it
    // publishes the one-field record holding them under pid.
    void ValueUnit(const std::string& name, const std::string& pid, const std::string& literals) const;
    // A unit running boot_unit_raise: the uncaught exception shows the
    // fields a and b of its import record (the imports given) as name and
    // argument.  Options after the imports override the unit's own.
    void RaiseUnit(const std::string& name, const std::vector<std::string>& imports, int a, int b) const;
    // The entries one per line.
    void BootList(const std::string& name, const std::vector<std::string>& entries) const;
    // mkbin.py with any arguments; its standard output.
    std::string Tool(const std::vector<std::string>& args) const;

    // runtime @SMLboot=<list>, in the scratch directory, named "prog".
    Outcome Boot(const std::string& list = "boot.lst",
                 const std::vector<std::string>& options = {}) const;
    // Writes the list and boots from it.
    Outcome BootEntries(const std::vector<std::string>& entries) const;

private:
    std::string dir_;
};

// A 32-digit persistent identifier that n tells apart.
std::string Pid(int n);
// The runtime's own unit, as a "#" entry registers it.
extern const std::string RunTimePid;

// "prog: Fatal error -- " and the message.
std::string Fatal(const std::string& msg);
