// __uni_strxfrm: the strxfrm form of a UCS-2 string in a multibyte code
// page, from the locale's collation key of r units (UniStrxfrm).
//
// With n = 0 nothing is written and the result is 2r + 3. Otherwise the
// key is made in dst, n / 2 units at most, and the result is 2r: its
// first 2r bytes (at most n - 1) are the units high byte first, so that
// strcmp orders them as the units, each byte one higher unless it is 0xff,
// so that none is 0; a terminator follows them. The string itself is not
// written back.
#include "str/locale_text.h"

int __uni_strxfrm(UniChar *puc, void *pvJob)
{
    libc::TransformJob &job = *static_cast<libc::TransformJob *>(pvJob);
    if (job.n == 0) {
        UniChar ucNone;
        job.result = 2 * UniStrxfrm(job.lobj, &ucNone, puc, 0) + 3;
        return 0;
    }
    const size_t cuc = UniStrxfrm(job.lobj, reinterpret_cast<UniChar *>(job.dst), puc, job.n / 2);
    const size_t cb = 2 * cuc < job.n - 1 ? 2 * cuc : job.n - 1;
    unsigned char *const pb = job.dst;
    for (size_t i = 0; i < cb; i += 2) {
        const unsigned char low = pb[i], high = pb[i + 1];
        pb[i] = high;
        if (i + 1 < cb)
            pb[i + 1] = low;
    }
    for (size_t i = 0; i < cb; ++i) {
        if (pb[i] != 0xff)
            ++pb[i];
    }
    pb[cb] = '\0';
    job.result = 2 * cuc;
    return 0;
}
