// Small helpers of the platform's host side.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace os2 {

// Reports a failure of the platform itself on the host's standard error and
// ends the process.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

constexpr bool isalnumAscii(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Length of a block of zero-terminated strings ended by an empty string,
// terminators included ("a\0b\0\0" is 5, "\0" is 1).
size_t multiStringLength(const char *block);

// Length of an OS/2 argument block, "program\0arguments\0\0" or the marked
// form, both terminators included.
size_t argumentBlockLength(const char *block);

// The first step of every host signal handler of the platform. The host
// enters a handler with the flags of the code it interrupted, alignment
// check included: a program that set it would make the handler's own
// unaligned accesses (the host C library's block moves) fault again and
// again. The interrupted code gets its flags back when the handler returns.
__attribute__((always_inline)) inline void enterHostHandler()
{
    __asm__ __volatile__("pushfl\n\tandl $~0x40000, (%%esp)\n\tpopfl" ::: "cc", "memory");
}

// Milliseconds of a monotonic clock.
uint64_t monotonicMs();

// Nanoseconds of the host's real-time clock since 1970.
int64_t realTimeNs();

// The seconds of the host's real-time clock as clock_gettime reads them,
// the clock of every reading of the time of day: time() may still give
// the second before for a tick after a second begins.
time_t realtimeSeconds();

// Writes everything, retrying after interruptions and short writes.
bool writeAll(int fd, const void *buf, size_t len);
bool readAll(int fd, void *buf, size_t len);

// Raises the soft descriptor limit to kFdLimit (or the hard limit), so that
// the program's handles and the platform's own descriptors fit; a hard
// limit below that is reported by checkDescriptorLimit (launch.h).
void raiseDescriptorLimit();

// Reserves host space for [offset, offset + length) of a file, so that
// touching its pages never faults for want of room. 0, or the errno value.
int reserveFileSpace(int fd, off_t offset, off_t length);

// The OS/2 error code for a host errno value.
unsigned long apiretFromErrno(int err);

}  // namespace os2
