// Loads MODTEST by name from the module search path twice and reports
// handles, entry points by name and ordinal, and what DosQueryModFromEIP
// says about an address inside it.
#include "programs/out.h"

typedef int (*Answer)();
typedef int (*Twice)(int);

static void field(const char *key, ULONG v)
{
    out(key);
    out("=");
    outHex(v);
    out("\n");
}

int main()
{
    char fail[260] = "";
    HMODULE h1 = 0, h2 = 0;
    field("rc1", DosLoadModule(fail, sizeof(fail), "MODTEST", &h1));
    field("rc2", DosLoadModule(fail, sizeof(fail), "modtest.dll", &h2));
    field("h1", h1);
    field("h2", h2);
    PFN byName = nullptr, byOrdinal = nullptr;
    field("rcname", DosQueryProcAddr(h1, 0, "modtestAnswer", &byName));
    field("rcord", DosQueryProcAddr(h1, 7, nullptr, &byOrdinal));
    field("answer", byName ? ULONG(((Answer)byName)()) : 0);
    field("twice", byOrdinal ? ULONG(((Twice)byOrdinal)(21)) : 0);
    HMODULE owner = 0;
    ULONG obj = 0, off = 0;
    char shortName[32] = "";
    field("rceip", DosQueryModFromEIP(&owner, &obj, sizeof(shortName), shortName, &off, ULONG(byName)));
    field("eiph", owner);
    out("eipname=");
    out(shortName);
    out("\n");
    field("free1", DosFreeModule(h1));
    field("free2", DosFreeModule(h2));
    field("free3", DosFreeModule(h2));
    return 0;
}
