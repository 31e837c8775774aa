// libuni_errno: the errno value of a result of the Unicode API, as the
// multibyte codecs report their failures.
#include <errno.h>

#include <PellanLIBC/locale.h>

int libuni_errno(int rc)
{
    int iErrNo;
    switch (rc) {
    case ULS_SUCCESS:
        return 0;
    case ULS_ILLEGALSEQUENCE:
        iErrNo = EILSEQ;
        break;
    case ULS_MAXFILESPERPROC:
        iErrNo = EMFILE;
        break;
    case ULS_MAXFILES:
        iErrNo = ENFILE;
        break;
    case ULS_NOMEMORY:
        iErrNo = ENOMEM;
        break;
    case ULS_BADOBJECT:
        iErrNo = EBADF;
        break;
    case ULS_BUFFERFULL:
        iErrNo = E2BIG;
        break;
    default:   // ULS_INVALID among them
        iErrNo = EINVAL;
        break;
    }
    errno = iErrNo;
    return iErrNo;
}
