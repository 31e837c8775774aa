/*
 * Cuts one space-separated token per call, keeping its place only in the caller's pointer.
 */
#include <stdlib.h>
#include <string.h>

#include "calc.h"

struct token next_token(const char **text)
{
    struct token t = {TOKEN_END, 0};
    const char *p = *text + strspn(*text, " \t");
    if (*p == 0) {
        *text = p;
        return t;
    }
    /* A sign with a digit right after it goes to strtol, so "-5" is a number. */
    if (strchr("+-*/", *p) && (p[1] == 0 || p[1] == ' ')) {
        t.kind = TOKEN_OPERATOR;
        t.value = *p++;
    } else {
        char *end;
        t.value = strtol(p, &end, 0);
        t.kind = end != p && (*end == 0 || *end == ' ') ? TOKEN_NUMBER : TOKEN_BAD;
        p = end;
    }
    *text = p;
    return t;
}
