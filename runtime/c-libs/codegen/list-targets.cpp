// listTargets: the names of the targets that the code generator supports.
#include "codegen.h"

MLValue _ml_CodeGen_listTargets(MLState* msp, MLValue arg) { return llvm_listTargets(msp); }
