// prwhook.dll: a path-rewrite hook library for LIBC_HOOK_DLLS that adds
// the rule "/@data" -> "C:/hooked/data".
#include <PellanLIBC/pathrewrite.h>

namespace {

const __LIBC_PATHREWRITE gRule = {__LIBC_PRWF_TYPE_DIR | __LIBC_PRWF_CASE_SENSITIVE, "/@data", 6, "C:/hooked/data", 14,
                                  0, 0, 0};

typedef int (*PFNADD)(const __LIBC_PATHREWRITE *, unsigned);

}  // namespace

extern "C" __attribute__((visibility("default"))) int init(void *pfnAdd, void *, void *, unsigned long)
{
    return reinterpret_cast<PFNADD>(pfnAdd)(&gRule, 1);
}
