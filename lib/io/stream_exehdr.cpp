// Positioning a stream or a descriptor at the program image of a bound
// executable: past the DOS header ("MZ", its size in paragraphs at 8) and
// the bound header that follows it ("ylx", the image offset in two
// 16-bit halves at 18 and 20). A file without "MZ" stays where it is.
#include <errno.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/stream.h>

#include "io/stream_fd.h"

namespace {

constexpr size_t kcbDosHeader = 10;
constexpr size_t kcbBoundHeader = 22;

unsigned readWord(const unsigned char *pb)
{
    return unsigned(pb[0]) | unsigned(pb[1]) << 8;
}

bool isDos(const unsigned char *pb)
{
    return pb[0] == 'M' && pb[1] == 'Z';
}

off_t boundHeaderAt(off_t offStart, const unsigned char *pbDos)
{
    return offStart + 16 * off_t(readWord(pbDos + 8));
}

// The image offset, -1 when the header is not a bound header.
off_t imageOffset(const unsigned char *pbBound)
{
    if (memcmp(pbBound, "ylx", 3) != 0)
        return -1;
    return off_t(readWord(pbBound + 18) | readWord(pbBound + 20) << 16);
}

}  // namespace

extern "C" {

int _fseek_hdr(FILE *stream)
{
    long offStart = ftell(stream);
    unsigned char abDos[kcbDosHeader], abBound[kcbBoundHeader];
    if (offStart != -1 && fread(abDos, kcbDosHeader, 1, stream) == 1) {
        if (!isDos(abDos))
            return fseek(stream, offStart, SEEK_SET) == 0 ? 0 : -1;
        off_t offImage;
        if (fseeko(stream, boundHeaderAt(offStart, abDos), SEEK_SET) == 0
            && fread(abBound, kcbBoundHeader, 1, stream) == 1 && (offImage = imageOffset(abBound)) != -1
            && fseeko(stream, offStart + offImage, SEEK_SET) == 0)
            return 0;
    }
    int iSavedErrno = errno;
    if (offStart != -1)
        fseek(stream, offStart, SEEK_SET);
    errno = iSavedErrno;
    return -1;
}

int _seek_hdr(int handle)
{
    using corvx0::stream::fdSeek;
    using corvx0::stream::fdTell;
    off_t offStart = fdTell(handle);
    unsigned char abDos[kcbDosHeader], abBound[kcbBoundHeader];
    if (offStart != -1 && read(handle, abDos, kcbDosHeader) == ssize_t(kcbDosHeader)) {
        if (!isDos(abDos))
            return fdSeek(handle, offStart, SEEK_SET) == -1 ? -1 : 0;
        off_t offImage;
        if (fdSeek(handle, boundHeaderAt(offStart, abDos), SEEK_SET) != -1
            && read(handle, abBound, kcbBoundHeader) == ssize_t(kcbBoundHeader)
            && (offImage = imageOffset(abBound)) != -1 && fdSeek(handle, offStart + offImage, SEEK_SET) != -1)
            return 0;
    }
    int iSavedErrno = errno;
    if (offStart != -1)
        fdSeek(handle, offStart, SEEK_SET);
    errno = iSavedErrno;
    return -1;
}

}  // extern "C"
