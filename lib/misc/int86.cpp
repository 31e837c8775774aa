// _int86: the old DOS interface's software interrupt. Under OS/2 most
// interrupt numbers end in an exception, and on this system's kernel
// int 0x80 is the host's system-call gate, which a program must not reach
// around the platform: no interrupt is executed. The caller sees the
// failure the DOS way as well, with the carry flag set.
#include <dos.h>
#include <errno.h>
#include <PellanLIBC/logging.h>

static_assert(sizeof(union REGS) == 28, "the register record is seven words");

int _int86(int iIntNo, const union REGS *pIn, union REGS *pOut)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_MISC, __func__, "iIntNo=%#x pIn=%p pOut=%p\n", iIntNo, pIn,
                                   pOut);
    constexpr unsigned kCarry = 0x0001;
    if (pOut) {
        union REGS Regs = {};
        if (pIn)
            Regs.e = pIn->e;
        Regs.e.eflags = kCarry;
        *pOut = Regs;
    }
    errno = ENOSYS;
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_MISC, __func__, "ret -1 errno=ENOSYS\n");
    return -1;
}
