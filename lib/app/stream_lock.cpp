// The stream lock as programs take it, and the fatal end of a broken lock
// protocol.
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/filehandles.h>
#include <PellanLIBC/stream.h>

extern "C" {

void flockfile(FILE *pStream)
{
    _stream_lock(pStream);
}

void funlockfile(FILE *pStream)
{
    _stream_unlock(pStream);
}

int ftrylockfile(FILE *pStream)
{
    return _stream_trylock(pStream);
}

void __stream_abort(FILE *f, const char *pszMsg)
{
    static const char s_szHead[] = "\r\nLIBC fatal error - streams: ";
    static const char s_szVersion[] = " (stream version mismatch (too))";
    __write(2, s_szHead, sizeof(s_szHead) - 1);
    __write(2, pszMsg, strlen(pszMsg));
    if (f->__uVersion != _STREAM_VERSION)
        __write(2, s_szVersion, sizeof(s_szVersion) - 1);
    __write(2, "\r\n", 2);
    abort();
}

}  // extern "C"
