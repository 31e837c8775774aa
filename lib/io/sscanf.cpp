// sscanf and vsscanf: the scanf engine over a read-only string stream; a
// byte given back only steps the stream back, so the string is never
// written.
#include <limits.h>
#include <string.h>

#include "io/format_engines.h"

int vsscanf(const char *buffer, const char *format, va_list arg_ptr)
{
    FILE f;
    corvx0::io::openStringStream(f, const_cast<char *>(buffer), static_cast<int>(strlen(buffer)), 0,
                                 _IOSPECIAL | _IOOPEN | _IOBUFUSER | _IOREAD, INT_MAX);
    return _input(&f, format, arg_ptr);
}

int sscanf(const char *buffer, const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vsscanf(buffer, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}
