#include "commandline.h"

#include <string.h>

namespace os2 {

namespace {

bool needsQuotes(const char *a)
{
    if (!*a)
        return true;
    for (; *a; ++a)
        if (*a == ' ' || *a == '\t' || *a == '"' || *a == '\'')
            return true;
    return false;
}

// Writes one argument (out may be null to count). Inside double quotes a
// run of backslashes is doubled before a double quote or the closing quote,
// and a double quote is written as \".
size_t quoteArgument(const char *a, char *out)
{
    size_t n = 0;
    auto put = [&](char c) {
        if (out)
            out[n] = c;
        ++n;
    };
    if (!needsQuotes(a)) {
        for (; *a; ++a)
            put(*a);
        return n;
    }
    put('"');
    while (*a) {
        size_t slashes = 0;
        while (a[slashes] == '\\')
            ++slashes;
        if (a[slashes] == '"' || a[slashes] == 0) {
            for (size_t i = 0; i < slashes * 2; ++i)
                put('\\');
            if (a[slashes] == 0) {
                a += slashes;
                break;
            }
            put('\\');
            put('"');
            a += slashes + 1;
        } else {
            for (size_t i = 0; i < slashes; ++i)
                put('\\');
            a += slashes;
            put(*a++);
        }
    }
    put('"');
    return n;
}

}  // namespace

size_t composedCommandLineLength(int argc, char *const *argv)
{
    size_t n = (argc > 0 ? strlen(argv[0]) : 0) + 1;
    if (argc <= 1)
        return n + 1;  // "program\0\0": the empty tail is the block's end
    for (int i = 1; i < argc; ++i)
        n += (i > 1) + quoteArgument(argv[i], nullptr);
    return n + 2;
}

void composeCommandLine(int argc, char *const *argv, char *out)
{
    size_t n = 0;
    if (argc > 0) {
        n = strlen(argv[0]);
        memcpy(out, argv[0], n);
    }
    out[n++] = 0;
    if (argc <= 1) {
        out[n] = 0;
        return;
    }
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            out[n++] = ' ';
        n += quoteArgument(argv[i], out + n);
    }
    out[n++] = 0;
    out[n++] = 0;
}

}  // namespace os2
