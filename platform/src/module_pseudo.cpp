// The pseudo-modules: the platform's own services seen as modules with
// ordinal tables (<os2/ordinals.h>).
#include <dlfcn.h>
#include <link.h>
#include <os2/errors.h>
#include <os2/ordinals.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "entries16.h"
#include "modules.h"
#include "sockets.h"

namespace os2 {

namespace {

// One list from the ordinals header yields an entry's number, its name as text and its bit width.
// That text is later used to find the code behind the entry.
#define OS2_PSEUDO_ENTRY(module, ordinal, name, bits) {ordinal, #name, bits},
const PseudoEntry kDoscalls[] = {OS2_DOSCALLS_ORDINALS(OS2_PSEUDO_ENTRY)};
const PseudoEntry kKbdcalls[] = {OS2_KBDCALLS_ORDINALS(OS2_PSEUDO_ENTRY)};
const PseudoEntry kViocalls[] = {OS2_VIOCALLS_ORDINALS(OS2_PSEUDO_ENTRY)};
const PseudoEntry kNls[] = {OS2_NLS_ORDINALS(OS2_PSEUDO_ENTRY)};
const PseudoEntry kLibuni[] = {OS2_LIBUNI_ORDINALS(OS2_PSEUDO_ENTRY) {0, nullptr, 0}};
const PseudoEntry kUconv[] = {OS2_UCONV_ORDINALS(OS2_PSEUDO_ENTRY) {0, nullptr, 0}};
const PseudoEntry kTcpip32[] = {OS2_TCPIP32_ORDINALS(OS2_PSEUDO_ENTRY)};
const PseudoEntry kSo32dll[] = {OS2_SO32DLL_ORDINALS(OS2_PSEUDO_ENTRY)};
#undef OS2_PSEUDO_ENTRY

// A table's entries without the terminator that empty lists carry.
template <size_t N>
constexpr size_t entryCount(const PseudoEntry (&t)[N])
{
    // A table that holds nothing but its terminator has N = 1 and counts 0 entries.
    return t[N - 1].name ? N : N - 1;
}

// The third field must equal the record's position, because entry16PseudoHandler picks the record
// by position while pseudoProcAddr builds addresses from the field. Handles run from 2 for
// DOSCALLS to 9 for SO32DLL.
const PseudoModule kModules[] = {
    {"DOSCALLS", kFirstPseudoModuleHandle + 0, 0, kDoscalls, entryCount(kDoscalls)},
    {"KBDCALLS", kFirstPseudoModuleHandle + 1, 1, kKbdcalls, entryCount(kKbdcalls)},
    {"VIOCALLS", kFirstPseudoModuleHandle + 2, 2, kViocalls, entryCount(kViocalls)},
    {"NLS", kFirstPseudoModuleHandle + 3, 3, kNls, entryCount(kNls)},
    {"LIBUNI", kFirstPseudoModuleHandle + 4, 4, kLibuni, entryCount(kLibuni)},
    {"UCONV", kFirstPseudoModuleHandle + 5, 5, kUconv, entryCount(kUconv)},
    {"TCPIP32", kFirstPseudoModuleHandle + 6, 6, kTcpip32, entryCount(kTcpip32)},
    {"SO32DLL", kFirstPseudoModuleHandle + 7, 7, kSo32dll, entryCount(kSo32dll)},
};

#define OS2_PSEUDO_COUNT(name) +1
static_assert(sizeof(kModules) / sizeof(kModules[0]) == 0 OS2_PSEUDO_MODULES(OS2_PSEUDO_COUNT),
              "one record per pseudo-module of the ordinals header");
#undef OS2_PSEUDO_COUNT

struct Entry16 {
    const char *name;
    PFNENTRY16  handler;
};
// Matched by name against the ordinal tables. A 16-bit entry without a row here is reported as
// ERROR_PROC_NOT_FOUND.
const Entry16 kHandlers16[] = {
    {"DosSetSigHandler", entry16_DosSetSigHandler},
    {"DosFlagProcess", entry16_DosFlagProcess},
    {"KbdCharIn", entry16_KbdCharIn},
    {"KbdGetStatus", entry16_KbdGetStatus},
    {"KbdSetStatus", entry16_KbdSetStatus},
    {"VioGetMode", entry16_VioGetMode},
};

// The instance may hide the TCP/IP stacks: then they are no modules at all.
bool hiddenModule(const PseudoModule &m)
{
    int stack = strcmp(m.name, "TCPIP32") == 0 ? 0 : strcmp(m.name, "SO32DLL") == 0 ? 1 : -1;
    return stack >= 0 && tcpipModuleHidden(stack);
}

bool largeFileCall(ULONG ordinal)
{
    return ordinal == ORD_DOSCALLS_DosOpenL || ordinal == ORD_DOSCALLS_DosSetFileLocksL ||
           ordinal == ORD_DOSCALLS_DosSetFilePtrL || ordinal == ORD_DOSCALLS_DosSetFileSizeL;
}

// The platform's own object: where the 32-bit entries are looked up.
struct link_map *platformObject()
{
    // Kept once found; after a failure the next call tries again.
    static struct link_map *self;
    if (!self) {
        Dl_info info;
        void *extra = nullptr;
        if (dladdr1(reinterpret_cast<void *>(&pseudoModuleByName), &info, &extra, RTLD_DL_LINKMAP))
            self = static_cast<struct link_map *>(extra);
    }
    return self;
}

void *platformSymbol(const char *name)
{
    struct link_map *self = platformObject();
    if (!self)
        return nullptr;
    // RTLD_NOLOAD gives a handle to the object already in memory and loads nothing. An empty
    // l_name is the main program's, which dlopen knows as a null name.
    void *h = dlopen(self->l_name && *self->l_name ? self->l_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!h)
        return nullptr;
    void *sym = dlsym(h, name);
    dlclose(h);
    Dl_info info;
    void *owner = nullptr;
    // dlsym also searches dependencies, and for the main program the global scope, so a function
    // of the same name in another library could be found. Comparing the owner's link map rejects
    // it.
    if (!sym || !dladdr1(sym, &info, &owner, RTLD_DL_LINKMAP) || owner != self)
        return nullptr;
    return sym;
}

}  // namespace

// Ignores case and an optional extension: "doscalls.dll" has 12 characters, loses 4 and matches
// DOSCALLS. A name with a drive or folder means a file and gets null here.
const PseudoModule *pseudoModuleByName(const char *name)
{
    if (!name || strpbrk(name, ":/\\"))
        return nullptr;
    size_t n = strlen(name);
    if (n > 4 && strcasecmp(name + n - 4, ".DLL") == 0)
        n -= 4;
    // The lengths are compared too, so that a mere prefix such as "DOSCALL" does not match.
    for (const PseudoModule &m : kModules)
        if (strlen(m.name) == n && strncasecmp(m.name, name, n) == 0)
            return hiddenModule(m) ? nullptr : &m;
    return nullptr;
}

const PseudoModule *pseudoModuleByHandle(HMODULE hmod)
{
    for (const PseudoModule &m : kModules)
        if (m.handle == hmod)
            return hiddenModule(m) ? nullptr : &m;
    return nullptr;
}

// Finds the table entry first, then its code: 16-bit entries get an address made of module index
// and ordinal, 32-bit ones the host symbol of the same name. Either output pointer may be null,
// and on failure neither output is written.
APIRET pseudoProcAddr(const PseudoModule &m, ULONG ordinal, const char *name, PFN *ppfn, ULONG *procType)
{
    const PseudoEntry *e = nullptr;
    for (size_t i = 0; i < m.count && !e; ++i)
        if (name ? strcmp(m.entries[i].name, name) == 0 : m.entries[i].ordinal == ordinal)
            e = &m.entries[i];
    if (!e)
        return ERROR_PROC_NOT_FOUND;
    // Tested on the entry found, so a look-up by name is refused like one by ordinal. The ordinals
    // have this meaning in DOSCALLS alone, hence the index test.
    if (m.index == 0 && largeFileCall(e->ordinal) && largeFileCallsHidden())
        return ERROR_PROC_NOT_FOUND;
    if (e->bits == 16) {
        for (const Entry16 &h : kHandlers16) {
            if (strcmp(h.name, e->name) == 0) {
                if (ppfn)
                    *ppfn = reinterpret_cast<PFN>(uintptr_t(entry16Address(m.index, e->ordinal)));
                if (procType)
                    *procType = PT_16BIT;
                return NO_ERROR;
            }
        }
        return ERROR_PROC_NOT_FOUND;
    }
    void *sym = platformSymbol(e->name);
    if (!sym)
        return ERROR_PROC_NOT_FOUND;
    if (ppfn)
        *ppfn = reinterpret_cast<PFN>(sym);
    if (procType)
        *procType = PT_32BIT;
    return NO_ERROR;
}

// Takes a 16:16 pointer apart: the selector names the module, the offset is the ordinal. Selectors
// lie 8 apart, so kEntry16SelectorBase + 16 gives index 2, VIOCALLS. A selector off that grid or
// beyond the table gives null.
PFNENTRY16 entry16PseudoHandler(PTR16 fp)
{
    uint16_t sel = uint16_t(fp >> 16);
    if (sel < kEntry16SelectorBase || ((sel - kEntry16SelectorBase) & 7))
        return nullptr;
    size_t index = (sel - kEntry16SelectorBase) >> 3;
    if (index >= sizeof(kModules) / sizeof(kModules[0]))
        return nullptr;
    const PseudoModule &m = kModules[index];
    ULONG ordinal = fp & 0xFFFF;
    for (size_t i = 0; i < m.count; ++i) {
        if (m.entries[i].ordinal != ordinal || m.entries[i].bits != 16)
            continue;
        for (const Entry16 &h : kHandlers16)
            if (strcmp(h.name, m.entries[i].name) == 0)
                return h.handler;
    }
    return nullptr;
}

}  // namespace os2
