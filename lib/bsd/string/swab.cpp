// swab: copies n/2 byte pairs from src to dst with the two bytes of each
// pair exchanged; an odd last byte is not copied, and a negative n copies
// nothing.
#include <sys/cdefs.h>

// POSIX declares swab in <unistd.h>, with ssize_t (int here) as the count.
extern "C" __LIBC_STD(void, swab, (const void *__restrict, void *__restrict, int));

void swab(const void *__restrict src, void *__restrict dst, int n)
{
    auto *from = static_cast<const unsigned char *>(src);
    auto *to = static_cast<unsigned char *>(dst);
    for (int pairs = n / 2; pairs > 0; --pairs, from += 2, to += 2) {
        unsigned char first = from[0];
        to[0] = from[1];
        to[1] = first;
    }
}
