// sprintf and vsprintf: the printf engine over a string stream without a
// limit, then the terminating null byte through the locked putc.
#include <limits.h>

#include "io/format_engines.h"

int vsprintf(char *buffer, const char *format, va_list arg_ptr)
{
    FILE f;
    corvx0::io::openStringStream(f, buffer, 0, INT_MAX, _IOSPECIAL | _IOOPEN | _IOBUFUSER | _IOWRT, INT_MAX);
    const int rc = _output(&f, format, arg_ptr);
    putc('\0', &f);
    return rc;
}

int sprintf(char *buffer, const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vsprintf(buffer, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}
