// Calls of the malloc family whose reports the heap-logging test reads
// from the log: malloc of 5 bytes, calloc of 3 by 4, realloc of the first
// block to 300 bytes, the two frees, and a malloc that cannot succeed.
// The exit code is 0 when every call answered as it should.
#include <stdlib.h>

int main()
{
    void *p = malloc(5);
    void *q = calloc(3, 4);
    if (!p || !q)
        return 1;
    p = realloc(p, 300);
    if (!p)
        return 2;
    free(q);
    free(p);
    if (malloc(0xfffffff0u))
        return 3;
    return 0;
}
