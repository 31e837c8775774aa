// The stream front ends of the printf engine: each holds the stream lock
// for the whole call and lends an unbuffered stream a buffer for it.
#include "io/format_engines.h"
#include "io/stream_write_call.h"

int vfprintf(FILE *stream, const char *format, va_list arg_ptr)
{
    corvx0::stream::WriteCall call(stream);
    return corvx0::io::withLentBuffer(stream, [&] { return _output(stream, format, arg_ptr); });
}

int fprintf(FILE *stream, const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vfprintf(stream, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}

int vprintf(const char *format, va_list arg_ptr)
{
    return vfprintf(__stdoutp, format, arg_ptr);
}

int printf(const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vfprintf(__stdoutp, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}
