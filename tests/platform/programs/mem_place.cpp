// Prints where OBJ_ANY puts a private and a shared object, and the
// virtual address limit the system reports.
#include "mem_args.h"

int main()
{
    PVOID priv = nullptr, shared = nullptr;
    ULONG limit = 0;
    DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &limit, sizeof(limit));
    APIRET rc1 = DosAllocMem(&priv, 0x10000, OBJ_ANY | PAG_COMMIT | PAG_READ | PAG_WRITE);
    APIRET rc2 = DosAllocSharedMem(&shared, nullptr, 0x10000, OBJ_ANY | OBJ_GETTABLE | PAG_COMMIT | PAG_READ | PAG_WRITE);
    out("limit=");
    outHex(limit);
    out("\nprivate=");
    outHex(rc1 ? 0 : ULONG(priv));
    out("\nshared=");
    outHex(rc2 ? 0 : ULONG(shared));
    out("\n");
    return 0;
}
