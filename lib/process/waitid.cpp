// waitid: the child's signal information as the wait machinery gives it.
#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <PellanLIBC/process_wait.h>

// At least one of WSTOPPED, WCONTINUED and WEXITED is required, as none is added here. The result
// goes through a local, so pSigInfo may be null and stays untouched on failure.
int waitid(idtype_t enmIdType, id_t Id, siginfo_t *pSigInfo, int fOptions)
{
    unsigned fOpts = unsigned(fOptions);
    if (!(fOpts & (WSTOPPED | WCONTINUED | WEXITED)) || (fOpts & ~0x1FU) || unsigned(enmIdType) > P_PGID) {
        errno = EINVAL;
        return -1;
    }
    siginfo_t si;
    int rc = __libc_Back_processWait(enmIdType, (long long)Id, &si, fOpts, nullptr);
    if (rc < 0) {
        errno = -rc;
        return -1;
    }
    if (pSigInfo)
        memcpy(pSigInfo, &si, sizeof(si));
    return 0;
}
