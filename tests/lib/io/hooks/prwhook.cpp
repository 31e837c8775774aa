// prwhook.dll: a path-rewrite hook library for LIBC_HOOK_DLLS that adds
// the rule "/@data" -> "C:/hooked/data".
namespace {

struct Rule {
    unsigned fFlags;
    const char *pszFrom;
    unsigned cchFrom;
    const char *pszTo;
    unsigned cchTo;
    unsigned auReserved[3];
};

const Rule gRule = {0x12, "/@data", 6, "C:/hooked/data", 14, {}};

typedef int (*PFNADD)(const Rule *, unsigned);

}  // namespace

extern "C" __attribute__((visibility("default"))) int init(void *pfnAdd, void *, void *, unsigned long)
{
    return reinterpret_cast<PFNADD>(pfnAdd)(&gRule, 1);
}
