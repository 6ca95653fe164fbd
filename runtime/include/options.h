// The syntax of runtime options ("@SML<name>[=<value>]") and the small
// helpers that the option parsers, the image reader and writer and the
// boot loader share.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the buffer that receives an option name, terminating NUL included.
// A name that does not fit comes back empty, so it matches no option.
inline constexpr size_t OptionNameBufSize = 64;

// 1 when arg begins with "@SML", else 0 and nothing is written.  On 1, the
// characters after "@SML" up to the first '=' (or the end) are copied with a
// NUL into name, a buffer of OptionNameBufSize bytes, and *value points just
// past the '=' (at the empty string when there is none).
int isRuntimeOption(const char* arg, char* name, const char** value);

// The value of a size option: leading decimal digits, then the end of the
// text (the unit is scale), or 'k'/'K' (KiB) or 'm'/'M' (MiB); what follows
// the suffix is not examined.  -1 when the text is not a size, also when the
// value does not fit in a signed 64-bit number.
int64_t GetSzOption(int64_t scale, const char* text);

// The suffix of heap-image file names.
inline constexpr const char* ImageSuffix = ".amd64-darwin";

// Makes the name in buf, a buffer of bufSize bytes, end in ImageSuffix.
// 1 when the suffix was appended, 0 when the name already ended in it, -1 when
// the buffer has no room for the suffix (the name is left unchanged).
int QualifyImageName(char* buf, size_t bufSize);

// w with its four bytes in reverse order: the files of the system store
// 32-bit fields big-endian.
uint32_t SwapBytes32(uint32_t w);
