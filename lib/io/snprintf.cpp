// snprintf and vsnprintf: the printf engine over a string stream that
// takes n - 1 bytes and drops the rest, so that the result is the length
// of the whole text.
#include <limits.h>

#include "io/format_engines.h"

int vsnprintf(char *buffer, size_t n, const char *format, va_list arg_ptr)
{
    if (n > INT_MAX)
        return -1;
    FILE f;
    const int cb = static_cast<int>(n);
    corvx0::io::openStringStream(f, buffer, 0, cb ? cb - 1 : 0, _IOSPECIAL | _IOOPEN | _IOBUFUSER | _IOWRT, cb);
    const int rc = _output(&f, format, arg_ptr);
    if (cb)
        *f._ptr = '\0';
    return rc;
}

int snprintf(char *buffer, size_t n, const char *format, ...)
{
    va_list arg_ptr;
    va_start(arg_ptr, format);
    const int rc = vsnprintf(buffer, n, format, arg_ptr);
    va_end(arg_ptr);
    return rc;
}
