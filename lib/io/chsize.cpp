// chsize and ftruncate: the size of a plain file, growth zero filled.
#include <errno.h>
#include <io.h>
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

namespace {

int setSize(int fh, off_t length)
{
    if (int rc = __libc_Back_ioFileSizeSet(fh, length, 1); rc != 0) {
        errno = -rc;
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int chsize(int fh, off_t length)
{
    return setSize(fh, length);
}

int ftruncate(int fh, off_t length)
{
    return setSize(fh, length);
}

}  // extern "C"
