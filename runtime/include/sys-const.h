// Tables of numbered names that ML code receives as (number, name) pairs.
#pragma once

#include <cstdint>

struct SysConst {
    int32_t id;
    const char* name;
};

struct SysConstTable {
    int32_t count;
    SysConst* consts;
};
