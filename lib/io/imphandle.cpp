// _imphandle: an OS/2 handle from a direct system call becomes a
// descriptor.
#include <io.h>
#include <PellanLIBC/filehandles.h>

extern "C" {

int __imphandle(int fh)
{
    return __libc_FH(fh) ? fh : -1;
}

int _imphandle(int fh)
{
    return __imphandle(fh);
}

}  // extern "C"
