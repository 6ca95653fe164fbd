; "kvtcc" and "cc 21" both read as the ML convention and print as "kvtcc",
; on definitions, declarations and calls.
; RUN: llvm-as < %s | llvm-dis | FileCheck %s

; CHECK: define kvtcc void @by_keyword()
define kvtcc void @by_keyword() {
  ret void
}

; CHECK: define kvtcc void @by_number()
define cc 21 void @by_number() {
; CHECK: call kvtcc void @callee()
  call cc 21 void @callee()
; CHECK: tail call kvtcc void @callee()
  tail call kvtcc void @callee()
  ret void
}

; CHECK: declare kvtcc void @callee()
declare cc 21 void @callee()
