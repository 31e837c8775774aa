// __uni_strxfrm: the strxfrm form of a UCS-2 string in a multibyte code
// page, from the locale's collation key of r units (UniStrxfrm).
//
// Each key unit u becomes three bytes, (u >> 14) + 1, ((u >> 7) & 0x7f) + 1
// and (u & 0x7f) + 1: none of them is 0, and strcmp orders the forms as
// the keys, so as strcoll orders the strings. (Two bytes per unit cannot
// do both: 255 nonzero values per byte give fewer than 65536 pairs.)
//
// The result is the length of the form, 3r. With n = 0 nothing is
// written; otherwise the first 3r bytes of the form, at most n - 1, are
// written into dst with a terminator after them. The string itself is not
// written back.
#include <string.h>

#include "str/locale_text.h"

namespace {

constexpr size_t kBytesPerUnit = 3;

}  // namespace

int __uni_strxfrm(UniChar *puc, void *pvJob)
{
    corvx0::TransformJob &job = *static_cast<corvx0::TransformJob *>(pvJob);
    const size_t cucKey = UniStrxfrm(job.lobj, nullptr, puc, 0);
    job.result = kBytesPerUnit * cucKey;
    if (job.n == 0)
        return 0;
    // The k units that the bytes written come from are fetched into dst
    // from offset k - 1 on (they end within the n bytes): unit i lies at
    // k - 1 + 2i and is read before bytes 3i to 3i + 2 are written, which
    // end before unit i + 1.
    const size_t cbForm = job.result < job.n - 1 ? job.result : job.n - 1;
    const size_t cucUsed = (cbForm + kBytesPerUnit - 1) / kBytesPerUnit;
    unsigned char *const pb = job.dst;
    if (cucUsed) {
        unsigned char *const pbKey = pb + cucUsed - 1;
        UniStrxfrm(job.lobj, reinterpret_cast<UniChar *>(pbKey), puc, cucUsed);
        for (size_t i = 0; i < cucUsed; ++i) {
            UniChar u;
            memcpy(&u, pbKey + 2 * i, sizeof u);
            const unsigned char ab[kBytesPerUnit] = {static_cast<unsigned char>((u >> 14) + 1),
                                                     static_cast<unsigned char>(((u >> 7) & 0x7f) + 1),
                                                     static_cast<unsigned char>((u & 0x7f) + 1)};
            for (size_t j = 0; j < kBytesPerUnit && kBytesPerUnit * i + j < cbForm; ++j)
                pb[kBytesPerUnit * i + j] = ab[j];
        }
    }
    pb[cbForm] = '\0';
    return 0;
}
