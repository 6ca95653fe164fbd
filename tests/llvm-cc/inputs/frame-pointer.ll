define kvtcc i64 @with_fp(i64 %i) #0 {
  %a = alloca i64, align 8
  store volatile i64 %i, ptr %a
  %v = load volatile i64, ptr %a
  ret i64 %v
}
attributes #0 = { "frame-pointer"="all" }
