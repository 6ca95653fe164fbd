// Look-up by address in the C-symbol table, shared with the export table.
#pragma once

#include "c-globals.h"

// The registry entry of addr; null when addr is not registered.
CSymbolEntry* FindCSymbolByAddr(Word addr);
