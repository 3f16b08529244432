#pragma once
#include <cstdarg>
#include <cstddef>

namespace dosrt {

// Where formatted text goes, in pieces.
struct OutputSink {
    void (*write)(void* context, const char* text, size_t length);
    void* context;
};

// printf's formatting as glibc does it for the conversions a C++ program of this size uses:
// d i u o x X c s p % and f F e E g G (a double's correctly rounded decimal), with the flags
// - + space # 0, width and precision (also as *), and the length modifiers hh h l ll j z t L.
// Returns the length of the whole text, or -1 (EOVERFLOW's case) when it exceeds INT_MAX.
int formatOutput(const OutputSink& sink, const char* format, va_list arguments);

// vsnprintf: at most size - 1 characters and a terminating zero when size > 0.
int formatToBuffer(char* buffer, size_t size, const char* format, va_list arguments);

} // namespace dosrt
