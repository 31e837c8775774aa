// tmpfile and _rmtmp: streams over numbered files of the current folder
// that go when the stream is closed or the process ends.
//
// The stream's file is removed by the absolute name it had when it was
// made, kept here beside the stream (the stream's layout has no room for
// it), so that a change of the current folder removes the right file.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <PellanLIBC/stream.h>
#include <PellanLIBC/tmpidx.h>

namespace {

struct TmpName {
    TmpName *pNext;
    FILE *pStream;
    char szName[1];
};

TmpName *gpNames;
_fmutex gNamesMutex = _FMUTEX_INITIALIZER;

void lockNames()
{
    if (_fmutex_request(&gNamesMutex, _FMR_IGNINT) != 0)
        _fmutex_abort(&gNamesMutex, "request");
}

void unlockNames()
{
    if (_fmutex_release(&gNamesMutex) != 0)
        _fmutex_abort(&gNamesMutex, "release");
}

// Takes the stream's record out of the list; null when it has none.
TmpName *takeName(FILE *f)
{
    lockNames();
    TmpName *pFound = nullptr;
    for (TmpName **pp = &gpNames; *pp; pp = &(*pp)->pNext)
        if ((*pp)->pStream == f) {
            pFound = *pp;
            *pp = pFound->pNext;
            break;
        }
    unlockNames();
    return pFound;
}

}  // namespace

extern "C" {

int __libc_tmpfileRemove(FILE *f)
{
    TmpName *p = takeName(f);
    if (!p) {
        char achName[16];
        __libc_tmpidxName(achName, f->_tmpidx);
        return remove(achName);
    }
    int rc = remove(p->szName);
    free(p);
    return rc;
}

void __libc_tmpfileForget(FILE *f)
{
    free(takeName(f));
}

FILE *tmpfile(void)
{
    char achName[L_tmpnam];
    int iNumber, fd;
    do {
        iNumber = _tmpidxnam(achName);
        if (iNumber < 0)
            return nullptr;
        fd = open(achName, O_RDWR | O_CREAT | O_EXCL | O_BINARY, 0600);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0)
        return nullptr;
    // A child started by spawn or exec would hold the file open past this
    // process, and a file held open cannot be removed.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    FILE *f = fdopen(fd, "w+b");
    if (!f) {
        int iErrno = errno;
        close(fd);
        remove(achName);
        errno = iErrno;
        return nullptr;
    }
    char achFull[L_tmpnam];
    if (_fullpath(achFull, achName, sizeof(achFull)) == 0) {
        size_t cch = strlen(achFull);
        if (auto *p = static_cast<TmpName *>(malloc(sizeof(TmpName) + cch))) {
            p->pStream = f;
            memcpy(p->szName, achFull, cch + 1);
            lockNames();
            p->pNext = gpNames;
            gpNames = p;
            unlockNames();
        }
    }
    f->_tmpidx = iNumber;
    f->_flags |= _IOTMP;
    return f;
}

int _rmtmp(void)
{
    int c = 0;
    for (streamvec *pVec = _streamvec_head; pVec; pVec = pVec->pNext)
        for (int i = 0; i < pVec->cFiles; i++) {
            FILE *f = &pVec->aFiles[i];
            if ((f->_flags & (_IOOPEN | _IOTMP)) == (_IOOPEN | _IOTMP) && f->__uVersion == _STREAM_VERSION
                && _fmutex_available(&f->__u.__fsem) && fclose(f) == 0)
                c++;
        }
    return c;
}

}  // extern "C"
