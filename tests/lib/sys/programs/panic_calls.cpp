// Panics in the way the first word of the argument tail names; writes
// "before" to standard output first, and "survived" if the panic ever
// returned.
#include <PellanLIBC/panic.h>
#include <stdlib.h>

#include "../../../platform/programs/mem_args.h"

namespace {

// A context record with recognisable registers and the given EIP.
CONTEXTRECORD contextWith(ULONG eip)
{
    CONTEXTRECORD ctx = {};
    ctx.ContextFlags = CONTEXT_FULL;
    ctx.ctx_SegGs = 0x11;
    ctx.ctx_SegFs = 0x6b;
    ctx.ctx_SegEs = 0x2b;
    ctx.ctx_SegDs = 0x2b;
    ctx.ctx_RegEdi = 0xd1;
    ctx.ctx_RegEsi = 0x51;
    ctx.ctx_RegEax = 0xa1;
    ctx.ctx_RegEbx = 0xb1;
    ctx.ctx_RegEcx = 0xc1;
    ctx.ctx_RegEdx = 0xd2;
    ctx.ctx_RegEbp = 0xbbbb0000;
    ctx.ctx_RegEip = eip;
    ctx.ctx_SegCs = 0x23;
    ctx.ctx_EFlags = 0x246;
    ctx.ctx_RegEsp = 0x5555aaaa;
    ctx.ctx_SegSs = 0x2b;
    return ctx;
}

}  // namespace

int main()
{
    char mode[16];
    argWord(0, mode, sizeof(mode));
    out("before\n");
    if (sameText(mode, "message")) {
        __libc_Back_panic(0, nullptr, "x=%d\n", 10);
    } else if (sameText(mode, "unknown")) {
        __libc_Back_panic(0, nullptr, "v=%ld|\n", 0x1f);
    } else if (sameText(mode, "strings")) {
        __libc_Back_panic(0, nullptr, "%s|%s|%s|%%|%p|%u|%x|\ra\n", (const char *)nullptr, (const char *)0x1234,
                          "ok", (void *)0xabc, 7u, 0x10000u);
    } else if (sameText(mode, "nobanner")) {
        __libc_Back_panic(__LIBC_PANIC_NO_BANNER, nullptr, "m\n");
    } else if (sameText(mode, "context")) {
        CONTEXTRECORD ctx = contextWith(0x1234);
        __libc_Back_panic(0, &ctx, "ctx\n");
    } else if (sameText(mode, "module")) {
        CONTEXTRECORD ctx = contextWith(ULONG(&main));
        __libc_Back_panic(0, &ctx, "ctx\n");
    } else if (sameText(mode, "doublefree")) {
        void *pv = malloc(100);
        free(pv);
        free(pv);
    } else {
        return 1;
    }
    out("survived\n");
    return 2;
}
