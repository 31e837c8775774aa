// close: the table entry and the OS/2 handle, or the kind's own close.
#include <unistd.h>
#include <PellanLIBC/filehandles.h>

extern "C" {

int __close(int fh)
{
    return __libc_FHClose(fh) == 0 ? 0 : -1;
}

int close(int fh)
{
    return __close(fh);
}

}  // extern "C"
