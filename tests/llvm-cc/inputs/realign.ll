define kvtcc i64 @aligned(i64 %i) {
  %a = alloca [4 x i64], align 64
  store volatile i64 %i, ptr %a
  %v = load volatile i64, ptr %a
  ret i64 %v
}
