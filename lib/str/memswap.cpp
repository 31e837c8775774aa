// _memswap: exchanges the contents of two n-byte areas, 32-bit words
// first, then the remaining bytes.
#include <stdint.h>
#include <string.h>

void _memswap(void *a, void *b, size_t n)
{
    auto *p = static_cast<unsigned char *>(a);
    auto *q = static_cast<unsigned char *>(b);
    for (; n >= 4; n -= 4, p += 4, q += 4) {
        uint32_t x, y;
        __builtin_memcpy(&x, p, 4);
        __builtin_memcpy(&y, q, 4);
        __builtin_memcpy(p, &y, 4);
        __builtin_memcpy(q, &x, 4);
    }
    for (; n; --n, ++p, ++q) {
        unsigned char x = *p;
        *p = *q;
        *q = x;
    }
}
