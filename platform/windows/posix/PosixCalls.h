#pragma once
// The POSIX names the shared code uses that MinGW's C library lacks, given to every C++ file of
// the Windows programs.
#include <fcntl.h>
#include <io.h>
#include <sys/types.h>

#include <cstddef>

#ifndef O_CLOEXEC
// Not handed on to a process the program starts: what close-on-exec comes to here.
#define O_CLOEXEC _O_NOINHERIT
#endif

// Writes at an offset of the file, leaving its position where it was.
ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset);

// The text of an errno value without a buffer of the caller's (glibc's name for it).
const char* strerrordesc_np(int error);
