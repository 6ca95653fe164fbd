define kvtcc i64 @big(i64 %i) {
  %a = alloca [9000 x i8], align 8
  %e = getelementptr inbounds [9000 x i8], ptr %a, i64 0, i64 %i
  store volatile i8 7, ptr %e
  %v = load volatile i8, ptr %a
  %w = zext i8 %v to i64
  ret i64 %w
}
