// readdir and readdir_r: the stream's next entry as a dirent record.
// Entries without an inode number take serial numbers from one counter
// that every stream shares.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <PellanLIBC/logging.h>

unsigned _readdir_ino = 31415926;

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;
constexpr unsigned kAttrDirectory = 0x10;
constexpr unsigned kAttrSymlink = 0x80;

// The counter's value, which is then incremented atomically; after a wrap
// it goes on from 1, so 0 is never handed out.
unsigned nextSerial()
{
    unsigned u = __atomic_load_n(&_readdir_ino, __ATOMIC_RELAXED);
    for (;;) {
        unsigned uNext = u + 1 != 0 ? u + 1 : 1;
        if (__atomic_compare_exchange_n(&_readdir_ino, &u, uNext, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            return u;
    }
}

// Fills pEnt from the stream's next entry and moves on: false at the end.
bool next(DIR *pDir, struct dirent *pEnt)
{
    const struct _dircontents *p = pDir->dd_cp;
    if (!p)
        return false;
    size_t cchName = strlen(p->_d_entry);
    memcpy(pEnt->d_name, p->_d_entry, cchName + 1);
    pEnt->d_namlen = (unsigned char)cchName;
    pEnt->d_reclen = (unsigned short)cchName;
    pEnt->d_fileno = p->_d_ino ? unsigned(p->_d_ino) : nextSerial();
    pEnt->d_type = p->_d_attr & kAttrDirectory ? DT_DIR : p->_d_attr & kAttrSymlink ? DT_LNK : DT_REG;
    pEnt->d_size = p->_d_size;
    pEnt->d_time = p->_d_time;
    pEnt->d_date = p->_d_date;
    pEnt->d_attr = (unsigned char)p->_d_attr;
    pDir->dd_cp = p->_d_next;
    pDir->dd_loc++;
    return true;
}

}  // namespace

struct dirent *readdir(DIR *pDir)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pDir=%p\n", pDir);
    if (!pDir) {
        errno = EBADF;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - no stream\n");
        return nullptr;
    }
    if (!next(pDir, &pDir->dd_dirent)) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret NULL - end\n");
        return nullptr;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret %p - %s\n", &pDir->dd_dirent, pDir->dd_dirent.d_name);
    return &pDir->dd_dirent;
}

int readdir_r(DIR *__restrict pDir, struct dirent *__restrict pEnt, struct dirent **__restrict ppResult)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pDir=%p pEnt=%p ppResult=%p\n", pDir, pEnt, ppResult);
    if (!pDir || !pEnt || !ppResult) {
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret EBADF - no stream or record\n");
        return EBADF;
    }
    *ppResult = next(pDir, pEnt) ? pEnt : nullptr;
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0 - %p\n", *ppResult);
    return 0;
}
