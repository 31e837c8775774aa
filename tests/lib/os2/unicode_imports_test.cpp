// The library's lazy imports of the Unicode API: every entry of LIBUNI and
// UCONV starts at its resolution stub, its first call binds it by ordinal,
// and later calls go straight through the bound cell.
//
// The entries, stubs and cells are internal to corvx0.dll; the driver
// finds them in the library's own symbol table (.symtab) and reaches them
// at the library's load address. The calls go through the library's
// __libc_ucs2To and __libc_ucs2From, which call UniUconvToUcs and
// UniUconvFromUcs.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <os2/unicode.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" size_t lib_ucs2To(UconvObject, const unsigned char *, size_t, UniChar *) __asm__("__libc_ucs2To");
extern "C" size_t lib_ucs2From(UconvObject, UniChar, unsigned char *, size_t) __asm__("__libc_ucs2From");

namespace {

// The symbols of corvx0.dll's symbol table, at their addresses in this
// process.
class LibrarySymbols {
public:
    LibrarySymbols()
    {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(lib_ucs2To), &info) || !info.dli_fname)
            return;
        const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        std::ifstream f(info.dli_fname, std::ios::binary);
        const std::vector<char> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (image.size() < sizeof(Elf32_Ehdr))
            return;
        const auto *eh = reinterpret_cast<const Elf32_Ehdr *>(image.data());
        const auto *sh = reinterpret_cast<const Elf32_Shdr *>(image.data() + eh->e_shoff);
        for (unsigned i = 0; i < eh->e_shnum; ++i) {
            if (sh[i].sh_type != SHT_SYMTAB)
                continue;
            const auto *sym = reinterpret_cast<const Elf32_Sym *>(image.data() + sh[i].sh_offset);
            const char *names = image.data() + sh[sh[i].sh_link].sh_offset;
            for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf32_Sym); ++k)
                if (sym[k].st_name && sym[k].st_shndx != SHN_UNDEF)
                    symbols_[names + sym[k].st_name] = base + sym[k].st_value;
        }
    }

    // The address of a symbol, or 0.
    uintptr_t address(const std::string &name) const
    {
        auto it = symbols_.find(name);
        return it == symbols_.end() ? 0 : it->second;
    }

    // The word a data symbol holds; the symbol must exist.
    uintptr_t &word(const std::string &name) const
    {
        uintptr_t a = address(name);
        EXPECT_NE(a, 0u) << name;
        static uintptr_t none;
        return a ? *reinterpret_cast<uintptr_t *>(a) : none;
    }

private:
    std::map<std::string, uintptr_t> symbols_;
};

struct Entry {
    const char *module;
    ULONG ordinal;
    const char *name;
};

#define UNICODE_ENTRY(module, ordinal, name, bits) {#module, ordinal, #name},
const Entry kEntries[] = {OS2_LIBUNI_ORDINALS(UNICODE_ENTRY) OS2_UCONV_ORDINALS(UNICODE_ENTRY)};
#undef UNICODE_ENTRY

const UniChar *ucs(const char16_t *psz)
{
    return reinterpret_cast<const UniChar *>(psz);
}

}  // namespace

TEST(UnicodeImports, EveryEntryStartsAtItsResolutionStub)
{
    LibrarySymbols lib;
    ASSERT_NE(lib.address("lazyUniPc"), 0u) << "no symbol table in corvx0.dll";
    EXPECT_EQ(lib.word("lazyUniModule_LIBUNI"), 0u);
    EXPECT_EQ(lib.word("lazyUniModule_UCONV"), 0u);
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(e.name);
        const std::string name(e.name);
        const uintptr_t entry = lib.address(name);
        EXPECT_NE(entry, 0u);
        // The library's entry, not the platform's function of that name.
        EXPECT_NE(entry, reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, e.name)));
        EXPECT_EQ(lib.word("lazyUniCell_" + name), lib.address("lazyUniStub_" + name));
    }
}

TEST(UnicodeImports, AFirstCallBindsByOrdinalAndLaterCallsGoStraightThrough)
{
    LibrarySymbols lib;
    uintptr_t &cellTo = lib.word("lazyUniCell_UniUconvToUcs");
    uintptr_t &cellFrom = lib.word("lazyUniCell_UniUconvFromUcs");
    uintptr_t &module = lib.word("lazyUniModule_UCONV");
    ASSERT_EQ(cellTo, lib.address("lazyUniStub_UniUconvToUcs"));
    ASSERT_EQ(module, 0u);

    UconvObject uobj = nullptr;
    ASSERT_EQ(UniCreateUconvObject(ucs(u"IBM-1252"), &uobj), ULS_SUCCESS);
    UniChar uc = 0;
    EXPECT_EQ(lib_ucs2To(uobj, reinterpret_cast<const unsigned char *>("A"), 1, &uc), 1u);
    EXPECT_EQ(uc, 'A');

    // Bound by ordinal in the module the resolver loaded.
    HMODULE hmod = 0;
    PFN pfn = nullptr;
    ASSERT_EQ(DosQueryModuleHandle("UCONV", &hmod), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(hmod, ORD_UCONV_UniUconvToUcs, nullptr, &pfn), NO_ERROR);
    EXPECT_EQ(cellTo, reinterpret_cast<uintptr_t>(pfn));
    EXPECT_EQ(cellTo, reinterpret_cast<uintptr_t>(&UniUconvToUcs));
    EXPECT_EQ(module, hmod);
    EXPECT_EQ(cellFrom, lib.address("lazyUniStub_UniUconvFromUcs")) << "bound before its first call";

    // A later call does not come near the resolver: with the module cell
    // spoilt, the resolver could bind nothing and would end the process.
    module = 0xBAD;
    EXPECT_EQ(lib_ucs2To(uobj, reinterpret_cast<const unsigned char *>("\x80"), 1, &uc), 1u);
    EXPECT_EQ(uc, 0x20AC);
    EXPECT_EQ(cellTo, reinterpret_cast<uintptr_t>(pfn));
    module = hmod;

    // The module's next entry binds on its own first call, in the module
    // already loaded.
    unsigned char ach[2] = {};
    EXPECT_EQ(lib_ucs2From(uobj, 0x20AC, ach, sizeof ach), 1u);
    EXPECT_EQ(ach[0], 0x80);
    ASSERT_EQ(DosQueryProcAddr(hmod, ORD_UCONV_UniUconvFromUcs, nullptr, &pfn), NO_ERROR);
    EXPECT_EQ(cellFrom, reinterpret_cast<uintptr_t>(pfn));
    EXPECT_EQ(module, hmod);
    EXPECT_EQ(lib.word("lazyUniModule_LIBUNI"), 0u);
    UniFreeUconvObject(uobj);
}
