// The stream front ends of the scanf engine: each holds the stream lock
// for the whole call.
#include "io/format_engines.h"

int vfscanf(FILE *stream, const char *format, va_list arg_ptr)
{
    _stream_lock(stream);
    const int rc = _input(stream, format, arg_ptr);
    _stream_unlock(stream);
    return rc;
}

int fscanf(FILE *stream, const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vfscanf(stream, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}

int vscanf(const char *format, va_list arg_ptr)
{
    return vfscanf(__stdinp, format, arg_ptr);
}

int scanf(const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vfscanf(__stdinp, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}
