// strtod of a 5000-digit text with the heap full: +0, ENOMEM and nothing
// read; once memory is back, the right value. The exit code is 0 when both
// answered as they should.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

char gachText[5100];

// The blocks that fill the heap, linked through their first word.
void *fillHeap()
{
    void *pvList = nullptr;
    for (size_t cb = 1 << 20; cb >= sizeof(void *); cb /= 2) {
        for (;;) {
            void *pv = malloc(cb);
            if (!pv)
                break;
            *static_cast<void **>(pv) = pvList;
            pvList = pv;
        }
    }
    return pvList;
}

void freeAll(void *pvList)
{
    while (pvList) {
        void *pvNext = *static_cast<void **>(pvList);
        free(pvList);
        pvList = pvNext;
    }
}

}  // namespace

int main()
{
    // Just above the halfway point between 1 and the next double: the
    // exact path decides it.
    const char *pszHalf = "1.00000000000000011102230246251565404236316680908203125";
    strcpy(gachText, pszHalf);
    size_t cch = strlen(gachText);
    while (cch < 4999)
        gachText[cch++] = '0';
    gachText[cch++] = '1';
    gachText[cch] = '\0';

    void *pvList = fillHeap();
    errno = 0;
    char *pszEnd = nullptr;
    double d = strtod(gachText, &pszEnd);
    unsigned long long u;
    memcpy(&u, &d, 8);
    int rc = 0;
    if (u != 0 || errno != ENOMEM || pszEnd != gachText)
        rc |= 1;
    freeAll(pvList);
    errno = 0;
    d = strtod(gachText, &pszEnd);
    memcpy(&u, &d, 8);
    if (u != 0x3FF0000000000001ULL || errno != 0 || pszEnd != gachText + cch)
        rc |= 2;
    return rc;
}
