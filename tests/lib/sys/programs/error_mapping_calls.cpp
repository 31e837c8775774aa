// The library's internal error mapping, compiled into this program as it
// stands: reports the reverse mapping, the errno that _sys_set_errno
// stores (its log line is in the default log), and the hard-error setting
// that a push and pop pair saves and restores.
#include <errno.h>
#include <PellanLIBC/error_mapping.h>

#include "../../../platform/programs/mem_args.h"

namespace {

void outNumber(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

}  // namespace

int main()
{
    static const int errnos[] = {0, ENOENT, EINVAL, ENAMETOOLONG, EACCES, EPERM, -1, 1000};
    for (int e : errnos) {
        char key[16] = "e2n_";
        const char *digits = "0123456789abcdef";
        ULONG u = ULONG(e);
        for (int i = 0; i < 8; ++i)
            key[4 + i] = digits[(u >> (28 - 4 * i)) & 15];
        key[12] = '\0';
        outNumber(key, __libc_back_errno2native(e));
    }

    errno = 0;
    _sys_set_errno(ERROR_FILE_NOT_FOUND);
    outNumber("set_2", ULONG(errno));
    _sys_set_errno(ERROR_TIMEOUT);
    outNumber("set_640", ULONG(errno));
    _sys_set_errno(0xFFFFFFFF);
    outNumber("set_ffffffff", ULONG(errno));

    ULONG saved = 0xdead;
    outNumber("push_rc", __libc_OS2ErrorPush(&saved, FERR_DISABLEHARDERR));
    outNumber("saved", saved);
    ULONG inner = 0xdead;
    outNumber("push2_rc", __libc_OS2ErrorPush(&inner, FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION));
    outNumber("inner", inner);
    outNumber("bad_rc", __libc_OS2ErrorSet(0x100));
    ULONG after = 0xdead;
    __libc_OS2ErrorPush(&after, inner);
    outNumber("kept_after_failure", after);
    outNumber("pop_rc", __libc_OS2ErrorPop(saved));
    ULONG restored = 0xdead;
    __libc_OS2ErrorPush(&restored, FERR_ENABLEHARDERR);
    outNumber("restored", restored);
    out("done\n");
    return 0;
}
