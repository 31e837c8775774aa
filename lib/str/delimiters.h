// The delimiter test of strtok_r and strsep: a plain scan of the delimiter
// string, in which the terminator counts as a delimiter too.
#ifndef LIB_STR_DELIMITERS_H
#define LIB_STR_DELIMITERS_H

namespace corvx0 {

inline bool isDelimiter(char c, const char *delimiters)
{
    if (c == '\0')
        return true;
    for (const char *d = delimiters; *d; ++d) {
        if (*d == c)
            return true;
    }
    return false;
}

}  // namespace corvx0

#endif
