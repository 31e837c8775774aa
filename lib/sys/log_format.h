// The log's bounded formatter: printf-like text into a fixed buffer,
// without heap, locale or floating point. It reads its arguments as they
// come; a caller that must survive bad pointers runs it under a fault
// handler (logging_format.cpp).
#ifndef LIB_SYS_LOG_FORMAT_H
#define LIB_SYS_LOG_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

namespace corvx0::log {

// Formats into buffer, stopping one character before its end, and always
// ends the text with a NUL (when size is not 0). Returns the number of
// characters stored, without the NUL.
//
// Conversions: %d %i %u %o %x %X %p %c %s, "%Z" + any character + "d" (a
// hex dump of the bytes at a pointer), "%%"; flags - + blank # 0, width
// and precision as digits or "*", sizes hh h H l t z (32-bit) and ll L j
// (64-bit). Any other conversion letter is consumed and prints nothing. A
// string or dump pointer of 0xFFFF or lower prints "<NULL>".
size_t formatV(char *buffer, size_t size, const char *format, va_list args);

}  // namespace corvx0::log

#endif
