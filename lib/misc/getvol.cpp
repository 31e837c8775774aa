// _getvol: a drive's volume label in the calling thread's buffer, or null
// (an OS/2 error sets no errno).
#include <string.h>
#include <os2.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/thread.h>
#include <stdlib.h>

// Turns the drive letter into a drive number, asks OS/2 for the volume record and copies its label
// into the current thread's buffer. The next call on the same thread overwrites that buffer, so a
// caller must copy a label it wants to keep.
char *_getvol(char chDrive)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "chDrive=%c\n", chDrive ? chDrive : '0');
    if (!chDrive)
        chDrive = _getdrive();
    // The range check and the drive number below both count from 'A', so 'c' has to become 'C',
    // which gives drive 3.
    if (chDrive >= 'a' && chDrive <= 'z')
        chDrive = char(chDrive - 'a' + 'A');
    if (chDrive < 'A' || chDrive > 'Z') {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret NULL - bad drive\n");
        return nullptr;
    }
    FSINFO Info;
    memset(&Info, 0, sizeof(Info));
    if (APIRET rc = DosQueryFSInfo(ULONG(chDrive - 'A' + 1), FSIL_VOLSER, &Info, sizeof(Info)); rc != NO_ERROR) {
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret NULL - DosQueryFSInfo -> %lu\n", rc);
        return nullptr;
    }
    char *pszLabel = __libc_threadCurrent()->szVolLabelBuf;
    memcpy(pszLabel, Info.vol.szVolLabel, sizeof(Info.vol.szVolLabel));
    // Ends the string even if the label field came back full.
    pszLabel[sizeof(Info.vol.szVolLabel) - 1] = '\0';
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret %s\n", pszLabel);
    return pszLabel;
}

int _swchar(void)
{
    return 0;
}
