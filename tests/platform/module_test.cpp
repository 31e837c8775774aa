// Modules across real processes: loading by name and path, handles that
// are the same everywhere, entry points by name and ordinal, the
// pseudo-modules and the module of an address.
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "killed_in_call.h"
#include "os2test.h"

using namespace os2test;

namespace {

const std::string kModuleDir = OS2_TEST_MODULE_DIR;

// "C:\a\b" for the host path "/a/b" (C: is the host's root).
std::string os2Path(const std::string &host)
{
    std::string p = "C:" + host;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

std::string modtestPath() { return os2Path(kModuleDir + "/modtest.dll"); }

// Runs mod_load with an environment block of "NAME=value" entries; by
// default LIBPATH names the test modules' folder.
std::string runModLoad(std::vector<std::string> vars = {"LIBPATH=" + os2Path(kModuleDir)})
{
    std::string env;
    for (const std::string &v : vars)
        env += v + '\0';
    env.push_back('\0');
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    APIRET r = DosExecPgm(fail, sizeof(fail), EXEC_SYNC, "mod_load\0\0", env.data(), &rc, program("mod_load").c_str());
    std::string text = cap.readAll();
    EXPECT_EQ(r, NO_ERROR) << fail;
    EXPECT_EQ(rc.codeResult, 0u) << text;
    return text;
}

}  // namespace

// Each os2run below is one whole life of an instance of its own: a later
// life finds what the earlier one left zeroed, so the first module it
// meets gets the first handle again, whichever module that is.
TEST(Modules, ALaterLifeOfTheInstanceHandsOutHandlesAfresh)
{
    const std::string key = std::string(getenv("OS2_INSTANCE")) + "-lives";
    const std::string folders[] = {kModuleDir, OS2_TEST_OTHER_MODULE_DIR, kModuleDir};
    std::vector<std::string> handles;
    for (const std::string &folder : folders) {
        Os2runResult r = runThroughOs2run("mod_load", {}, {{"OS2_INSTANCE", key}, {"LIBPATH", os2Path(folder)}});
        EXPECT_EQ(r.status, 0) << r.out;
        handles.push_back(field(r.out, "h1"));
    }
    unlink(("/dev/shm/os2-" + std::to_string(getuid()) + "-" + key).c_str());
    EXPECT_FALSE(handles[0].empty());
    EXPECT_EQ(handles[1], handles[0]) << "a module of the earlier life kept its handle";
    EXPECT_EQ(handles[2], handles[0]);
}

TEST(Modules, LibraryByNameHasOneHandleInEveryProcess)
{
    // This process meets the library first, by its full path.
    HMODULE here = 0;
    char fail[260] = "";
    ASSERT_EQ(DosLoadModule(fail, sizeof(fail), modtestPath().c_str(), &here), NO_ERROR) << fail;

    for (int run = 0; run < 2; ++run) {
        std::string text = runModLoad();
        EXPECT_EQ(hexField(text, "rc1"), 0u) << text;
        EXPECT_EQ(hexField(text, "rc2"), 0u);
        EXPECT_EQ(hexField(text, "h1"), here);
        EXPECT_EQ(hexField(text, "h2"), here);
        EXPECT_EQ(hexField(text, "rcname"), 0u);
        EXPECT_EQ(hexField(text, "rcord"), 0u);
        EXPECT_EQ(hexField(text, "answer"), 42u);
        EXPECT_EQ(hexField(text, "twice"), 42u);
        EXPECT_EQ(hexField(text, "rceip"), 0u);
        EXPECT_EQ(hexField(text, "eiph"), here);
        EXPECT_EQ(field(text, "eipname"), "MODTEST");
        EXPECT_EQ(hexField(text, "free1"), 0u);
        EXPECT_EQ(hexField(text, "free2"), 0u);
        EXPECT_EQ(hexField(text, "free3"), ULONG(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(DosFreeModule(here), NO_ERROR);
}

// A module that only another process of the instance loaded (as a forked
// child finds its parent's) has its name here, and loading by that name
// gives the same handle; a handle the instance never gave is invalid.
TEST(Modules, NameOfAModuleOnlyAnotherProcessLoaded)
{
    HMODULE theirs = hexField(runModLoad(), "h1");
    HMODULE found = 0;
    ASSERT_EQ(DosQueryModuleHandle("MODTEST", &found), ULONG(ERROR_MOD_NOT_FOUND)) << "not loaded here";
    char name[CCHMAXPATH];
    ASSERT_EQ(DosQueryModuleName(theirs, sizeof(name), name), NO_ERROR);
    EXPECT_EQ(std::string(name), modtestPath());
    EXPECT_EQ(DosQueryModuleName(theirs, 5, name), ULONG(ERROR_BAD_LENGTH));
    EXPECT_EQ(DosQueryModuleName(theirs + 500, sizeof(name), name), ULONG(ERROR_INVALID_HANDLE));
    HMODULE mine = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, name, &mine), NO_ERROR);
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(DosFreeModule(mine), NO_ERROR);
    // Let go of here, the handle is no longer this process's to name.
    EXPECT_EQ(DosQueryModuleName(mine, sizeof(name), name), ULONG(ERROR_INVALID_HANDLE));
}

TEST(Modules, SearchOrderIsBeginLibpathLibpathExecutableFolderEndLibpath)
{
    const std::string other = os2Path(OS2_TEST_OTHER_MODULE_DIR);
    const std::string usual = os2Path(kModuleDir);
    HMODULE inOther = 0, inUsual = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, (other + "\\modtest.dll").c_str(), &inOther), NO_ERROR);
    ASSERT_EQ(DosLoadModule(nullptr, 0, (usual + "\\modtest.dll").c_str(), &inUsual), NO_ERROR);
    ASSERT_NE(inOther, inUsual) << "two files, two modules";
    struct Case {
        std::vector<std::string> vars;
        HMODULE want;
    } cases[] = {
        {{"LIBPATH=" + usual, "BEGINLIBPATH=" + other}, inOther},
        {{"LIBPATH=" + usual + ";" + other}, inUsual},
        {{"LIBPATH=C:\\no\\such;" + other}, inOther},
        {{"LIBPATH=" + usual, "ENDLIBPATH=" + other}, inUsual},
        {{"ENDLIBPATH=" + other}, inOther},
    };
    for (const Case &c : cases) {
        std::string text = runModLoad(c.vars);
        EXPECT_EQ(hexField(text, "h1"), c.want) << c.vars[0];
    }
    std::string text = runModLoad({"PATH=x"});
    EXPECT_EQ(hexField(text, "rc1"), ULONG(ERROR_FILE_NOT_FOUND)) << "the executable's folder has no such module";
}

TEST(Modules, EntryPointsByNameAndOrdinal)
{
    HMODULE h = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, modtestPath().c_str(), &h), NO_ERROR);
    PFN byName = nullptr, byOrdinal = nullptr, byHashName = nullptr;
    ASSERT_EQ(DosQueryProcAddr(h, 0, "modtestTwice", &byName), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(h, 7, nullptr, &byOrdinal), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(h, 0, "#7", &byHashName), NO_ERROR);
    EXPECT_EQ(byName, byOrdinal);
    EXPECT_EQ(byName, byHashName);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(byName)(5), 10);
    ULONG type = 99;
    EXPECT_EQ(DosQueryProcType(h, 1, nullptr, &type), NO_ERROR);
    EXPECT_EQ(type, ULONG(PT_32BIT));

    PFN none;
    EXPECT_EQ(DosQueryProcAddr(h, 2, nullptr, &none), ULONG(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(DosQueryProcAddr(h, 0, "modtestMissing", &none), ULONG(ERROR_PROC_NOT_FOUND));
    // A symbol of a module it depends on is not its own.
    EXPECT_EQ(DosQueryProcAddr(h, 0, "DosOpen", &none), ULONG(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(DosQueryProcAddr(h, 0, nullptr, &none), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosQueryProcAddr(0x7777, 1, nullptr, &none), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryProcAddr(h, 1, nullptr, nullptr), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosFreeModule(h), NO_ERROR);
}

TEST(Modules, ReferenceCountingAndNames)
{
    HMODULE h1 = 0, h2 = 0, found = 0;
    EXPECT_EQ(DosQueryModuleHandle("MODTEST", &found), ULONG(ERROR_MOD_NOT_FOUND));
    ASSERT_EQ(DosLoadModule(nullptr, 0, modtestPath().c_str(), &h1), NO_ERROR);
    ASSERT_EQ(DosLoadModule(nullptr, 0, modtestPath().c_str(), &h2), NO_ERROR);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(DosQueryModuleHandle("MODTEST", &found), NO_ERROR);
    EXPECT_EQ(found, h1);
    EXPECT_EQ(DosQueryModuleHandle("modtest.dll", &found), NO_ERROR);
    EXPECT_EQ(found, h1);
    EXPECT_EQ(DosQueryModuleHandle(modtestPath().c_str(), &found), NO_ERROR);
    EXPECT_EQ(found, h1);

    char name[CCHMAXPATH];
    ASSERT_EQ(DosQueryModuleName(h1, sizeof(name), name), NO_ERROR);
    EXPECT_EQ(std::string(name), modtestPath());
    EXPECT_EQ(DosQueryModuleName(h1, 5, name), ULONG(ERROR_BAD_LENGTH));
    // The full name loads the same module again, as a forked child does.
    HMODULE again = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, name, &again), NO_ERROR);
    EXPECT_EQ(again, h1);

    EXPECT_EQ(DosFreeModule(h1), NO_ERROR);
    EXPECT_EQ(DosFreeModule(h1), NO_ERROR);
    PFN pfn;
    EXPECT_EQ(DosQueryProcAddr(h1, 1, nullptr, &pfn), NO_ERROR) << "one load is left";
    EXPECT_EQ(DosFreeModule(h1), NO_ERROR);
    EXPECT_EQ(DosFreeModule(h1), ULONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DosQueryModuleHandle("MODTEST", &found), ULONG(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(DosQueryModuleName(h1, sizeof(name), name), ULONG(ERROR_INVALID_HANDLE));
}

TEST(Modules, FailuresNameTheObject)
{
    struct Case {
        std::string name;
        APIRET rc;
        const char *object;
    } cases[] = {
        {"NOSUCHMOD", ERROR_FILE_NOT_FOUND, "NOSUCHMOD"},
        {os2Path(kModuleDir + "/nosuch.dll"), ERROR_FILE_NOT_FOUND, nullptr},
        {os2Path(kModuleDir + "/modneeds.dll"), ERROR_FILE_NOT_FOUND, "MODGONE"},
        {"Q:\\x.dll", ERROR_INVALID_DRIVE, "Q:\\x.dll"},
    };
    for (const Case &c : cases) {
        char fail[260] = "";
        HMODULE h = 0x55;
        EXPECT_EQ(DosLoadModule(fail, sizeof(fail), c.name.c_str(), &h), c.rc) << c.name;
        EXPECT_EQ(std::string(fail), c.object ? c.object : c.name) << c.name;
    }
    char small[4] = "xyz";
    HMODULE h;
    EXPECT_EQ(DosLoadModule(small, sizeof(small), "NOSUCHMOD", &h), ULONG(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(small, "NOS");
    EXPECT_EQ(DosLoadModule(nullptr, 0, nullptr, &h), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DosLoadModule(nullptr, 0, "MODTEST", nullptr), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(Modules, PseudoModulesAnswerFromTheirOrdinalTables)
{
    HMODULE doscalls = 0, again = 0, kbd = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    ASSERT_EQ(DosLoadModule(nullptr, 0, "doscalls.dll", &again), NO_ERROR);
    ASSERT_EQ(DosLoadModule(nullptr, 0, "KbdCalls", &kbd), NO_ERROR);
    EXPECT_EQ(doscalls, again);
    EXPECT_NE(doscalls, kbd);
    const char *all[] = {"VIOCALLS", "NLS", "LIBUNI", "UCONV", "TCPIP32", "SO32DLL"};
    for (const char *m : all) {
        HMODULE h = 0;
        EXPECT_EQ(DosLoadModule(nullptr, 0, m, &h), NO_ERROR) << m;
        EXPECT_EQ(DosFreeModule(h), NO_ERROR) << m;
    }

    PFN pfn = nullptr;
    ASSERT_EQ(DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosOpen, nullptr, &pfn), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<void *>(pfn), reinterpret_cast<void *>(&DosOpen));
    ASSERT_EQ(DosQueryProcAddr(doscalls, 0, "DosLoadModule", &pfn), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<void *>(pfn), reinterpret_cast<void *>(&DosLoadModule));
    EXPECT_EQ(DosQueryProcAddr(doscalls, 9999, nullptr, &pfn), ULONG(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "memcpy", &pfn), ULONG(ERROR_PROC_NOT_FOUND));

    // The 16-bit entries give far addresses, and say they are 16-bit.
    ULONG type = 99;
    ASSERT_EQ(DosQueryProcAddr(doscalls, 14, nullptr, &pfn), NO_ERROR);
    EXPECT_EQ(DosQueryProcType(doscalls, 14, nullptr, &type), NO_ERROR);
    EXPECT_EQ(type, ULONG(PT_16BIT));
    EXPECT_EQ(DosQueryProcType(doscalls, ORD_DOSCALLS_DosClose, nullptr, &type), NO_ERROR);
    EXPECT_EQ(type, ULONG(PT_32BIT));
    PFN kbdCharIn = nullptr;
    ASSERT_EQ(DosQueryProcAddr(kbd, 4, nullptr, &kbdCharIn), NO_ERROR);
    EXPECT_NE(pfn, kbdCharIn);

    char name[CCHMAXPATH];
    ASSERT_EQ(DosQueryModuleName(doscalls, sizeof(name), name), NO_ERROR);
    EXPECT_NE(std::string(name).find("\\DOSCALLS.DLL"), std::string::npos) << name;
    // That name loads the pseudo-module again, as a forked child loads
    // what its parent had; the same file name elsewhere does not.
    HMODULE byFile = 0;
    EXPECT_EQ(DosLoadModule(nullptr, 0, name, &byFile), NO_ERROR);
    EXPECT_EQ(byFile, doscalls);
    EXPECT_NE(DosLoadModule(nullptr, 0, "C:\\NOWHERE\\DOSCALLS.DLL", &byFile), NO_ERROR);
    EXPECT_EQ(DosFreeModule(doscalls), NO_ERROR);
}

TEST(Modules, ModuleOfAnAddress)
{
    HMODULE h = 0;
    ULONG obj = 99, off = 0;
    char name[32] = "";
    // The platform itself is DOSCALLS.
    ASSERT_EQ(DosQueryModFromEIP(&h, &obj, sizeof(name), name, &off, ULONG(uintptr_t(&DosOpen))), NO_ERROR);
    HMODULE doscalls = 0;
    ASSERT_EQ(DosQueryModuleHandle("DOSCALLS", &doscalls), NO_ERROR);
    EXPECT_EQ(h, doscalls);
    EXPECT_STREQ(name, "DOSCALLS");

    // The executable is pib_hmte.
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    ASSERT_EQ(DosQueryModFromEIP(&h, &obj, sizeof(name), name, &off, ULONG(uintptr_t(&runModLoad))), NO_ERROR);
    EXPECT_EQ(h, pib->pib_hmte);

    // A library: its code object, and an offset that leads back to the address.
    HMODULE lib = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, modtestPath().c_str(), &lib), NO_ERROR);
    PFN first = nullptr, second = nullptr;
    ASSERT_EQ(DosQueryProcAddr(lib, 1, nullptr, &first), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(lib, 7, nullptr, &second), NO_ERROR);
    ULONG obj1, off1, obj2, off2;
    ASSERT_EQ(DosQueryModFromEIP(&h, &obj1, sizeof(name), name, &off1, ULONG(uintptr_t(first))), NO_ERROR);
    EXPECT_EQ(h, lib);
    EXPECT_STREQ(name, "MODTEST");
    ASSERT_EQ(DosQueryModFromEIP(&h, &obj2, sizeof(name), name, &off2, ULONG(uintptr_t(second))), NO_ERROR);
    EXPECT_EQ(obj1, obj2);
    EXPECT_EQ(LONG(off2 - off1), LONG(uintptr_t(second) - uintptr_t(first)));
    // Its data lies in another object of the same module.
    PFN table = nullptr;
    ULONG objData, offData;
    ASSERT_EQ(DosQueryProcAddr(lib, 0, "__os2_ordinal_table", &table), NO_ERROR);
    ASSERT_EQ(DosQueryModFromEIP(&h, &objData, sizeof(name), name, &offData, ULONG(uintptr_t(table))), NO_ERROR);
    EXPECT_EQ(h, lib);
    EXPECT_NE(objData, obj1);

    void *heap = malloc(16);
    EXPECT_EQ(DosQueryModFromEIP(&h, &obj, sizeof(name), name, &off, ULONG(uintptr_t(heap))),
              ULONG(ERROR_INVALID_ADDRESS));
    free(heap);
    EXPECT_EQ(DosQueryModFromEIP(&h, &obj, 3, name, &off, ULONG(uintptr_t(first))), ULONG(ERROR_BAD_LENGTH));
    EXPECT_EQ(DosFreeModule(lib), NO_ERROR);
}

TEST(Modules, LargeFileEntriesAnswerByOrdinalAsByName)
{
    HMODULE doscalls;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    struct Case {
        ULONG ordinal;
        const char *name;
    } cases[] = {{981, "DosOpenL"}, {986, "DosSetFileLocksL"}, {988, "DosSetFilePtrL"}, {989, "DosSetFileSizeL"}};
    for (const Case &c : cases) {
        PFN byOrdinal = nullptr, byName = nullptr;
        APIRET rc = DosQueryProcAddr(doscalls, c.ordinal, nullptr, &byOrdinal);
        EXPECT_EQ(DosQueryProcAddr(doscalls, 0, c.name, &byName), rc) << c.name;
        EXPECT_EQ(byOrdinal, byName) << c.name;
    }
}

// Runs in an instance that hides the large-file entries (OS2_NO_LFS, set
// for this test in CMakeLists.txt).
TEST(Modules, LargeFileEntriesHiddenWhenTheInstanceSaysSo)
{
    HMODULE doscalls;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN pfn;
    for (ULONG ordinal : {981ul, 986ul, 988ul, 989ul})
        EXPECT_EQ(DosQueryProcAddr(doscalls, ordinal, nullptr, &pfn), ULONG(ERROR_PROC_NOT_FOUND)) << ordinal;
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "DosOpenL", &pfn), ULONG(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(DosQueryProcAddr(doscalls, ORD_DOSCALLS_DosOpen, nullptr, &pfn), NO_ERROR);
}

// OS2_TEST_INNER_MODULE names modtest.dll for this test (CMakeLists.txt).
TEST(Modules, InitialiserMayLoadModules)
{
    HMODULE outer = 0, inner = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, os2Path(kModuleDir + "/modouter.dll").c_str(), &outer), NO_ERROR);
    ASSERT_EQ(DosLoadModule(nullptr, 0, modtestPath().c_str(), &inner), NO_ERROR);
    PFN rc = nullptr, loaded = nullptr;
    ASSERT_EQ(DosQueryProcAddr(outer, 0, "modouterInnerRc", &rc), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(outer, 0, "modouterInner", &loaded), NO_ERROR);
    EXPECT_EQ(*reinterpret_cast<APIRET *>(rc), NO_ERROR);
    EXPECT_EQ(*reinterpret_cast<HMODULE *>(loaded), inner);
    EXPECT_EQ(DosFreeModule(inner), NO_ERROR);
    EXPECT_EQ(DosFreeModule(inner), NO_ERROR) << "the initialiser's load";
    EXPECT_EQ(DosFreeModule(outer), NO_ERROR);
}

namespace {

// One load of the module, which this process already holds, look-ups of an
// entry point and of the module of its address, and a free: the calls of a
// kill test that go through the books of the loaded modules and the host's
// list of objects, but load and unload nothing.
APIRET loadLookUpAndFree(void *)
{
    HMODULE h = 0;
    char fail[64] = "";
    APIRET rc = DosLoadModule(fail, sizeof(fail), modtestPath().c_str(), &h);
    if (rc != NO_ERROR)
        return rc;
    PFN fn = nullptr;
    rc = DosQueryProcAddr(h, 0, "modtestAnswer", &fn);
    HMODULE owner = 0;
    ULONG object = 0, offset = 0;
    char name[CCHMAXPATH];
    if (rc == NO_ERROR)
        rc = DosQueryModFromEIP(&owner, &object, sizeof(name), name, &offset, ULONG(fn));
    APIRET freed = DosFreeModule(h);
    return rc != NO_ERROR ? rc : freed;
}

}  // namespace

TEST(Modules, AThreadKilledInACallLeavesTheCallsWorking)
{
    HMODULE held = 0;
    char fail[260] = "";
    ASSERT_EQ(DosLoadModule(fail, sizeof(fail), modtestPath().c_str(), &held), NO_ERROR) << fail;
    expectCallsWorkAfterKills(loadLookUpAndFree, nullptr);
    EXPECT_EQ(DosFreeModule(held), NO_ERROR);
}
