// Hook libraries named in LIBC_HOOK_DLLS, loaded by a program's library
// start-up: how each type is called, what is skipped, and malformed values
// that are logged and ignored while the program runs on.
#include "run_program.h"

namespace {

// Most tests put this path unquoted into LIBC_HOOK_DLLS, so the directory must hold no blank,
// semicolon, @ or !, which would end the name early.
const std::string kHookDll = std::string("C:") + OS2_TEST_HOOK_DIR + "/hooktest.dll";

struct HookRun {
    diag::ChildRun run;
    std::string log;
    std::vector<diag::LogLine> lines;   // all report lines (start-up logs INITTERM only)
    size_t loaderLines = 0;             // those that name the hook loader
};

// Runs the program with the given value and checks what holds for every test here: a normal end,
// result 0 and main reached. The log's name comes from the child's pid, so it is known only after
// the run.
HookRun runWithHooks(const std::string &hooks)
{
    HookRun h;
    h.run = diag::run("hook_host", "", {"LIBC_HOOK_DLLS=" + hooks, "LIBC_LOGGING=-ALL+INITTERM"});
    EXPECT_EQ(h.run.result.codeTerminate, 0u) << h.run.err;
    EXPECT_EQ(h.run.result.codeResult, 0u) << h.run.err;
    EXPECT_NE(h.run.out.find("main ran\n"), std::string::npos) << "start-up went on\n" << h.run.out << h.run.err;
    h.log = diag::readFile(diag::logName(h.run.pid));
    h.lines = diag::reportLines(h.log);
    for (const diag::LogLine &l : h.lines)
        h.loaderLines += l.text.find("__libc_back_hooksInit") != std::string::npos;
    return h;
}

// The type must match exactly, while text may stand anywhere in the line.
bool logHas(const HookRun &h, const std::string &type, const std::string &text)
{
    for (const diag::LogLine &l : h.lines)
        if (l.type == type && l.text.find(text) != std::string::npos)
            return true;
    return false;
}

// Whether this library has the path-rewrite engine whose functions a
// pathrewrite hook receives.
bool libraryRewritesPaths()
{
    HMODULE h = 0;
    PFN pfn = nullptr;
    // The && keeps the symbol query from running on a handle that was never filled in. Ordinal 0
    // asks for the symbol by name.
    return DosLoadModule(nullptr, 0, "corvx0", &h) == NO_ERROR &&
           DosQueryProcAddr(h, 0, "__libc_PathRewriteAdd", &pfn) == NO_ERROR;
}

}  // namespace

TEST(HookLibraries, AGenericHookGetsItsHandleAndTheSymbolResolver)
{
    HookRun h = runWithHooks(kHookDll + "@hookGeneric");
    // hookGeneric prints 1 for a check that held; no_module is the resolver's own code for a bad
    // handle, 0x7f or 127.
    EXPECT_NE(h.run.out.find("generic: own_hmod=00000001 by_name=00000001 by_ordinal=00000001 no_module=0000007f"),
              std::string::npos)
        << h.run.out;
    EXPECT_TRUE(logHas(h, "Mesg", "Successfully loaded and resolved hook 'hookGeneric' in '" + kHookDll + "'"))
        << h.log;
    // A missing "generic:" would give npos, the largest value, so the comparison fails then too.
    EXPECT_LT(h.run.out.find("generic:"), h.run.out.find("main ran")) << "hooks run before main";
}

TEST(HookLibraries, APathRewriteHookGetsTheRewriteFunctionsAndItsHandle)
{
    HookRun h = runWithHooks("\"" + kHookDll + "\"@hookPathRewrite!pathrewrite");
    EXPECT_TRUE(logHas(h, "Mesg", "Successfully loaded and resolved hook 'hookPathRewrite'")) << h.log;
    // Without the engine the hook is still loaded and resolved, then logged as an error instead of
    // being called.
    if (libraryRewritesPaths()) {
        EXPECT_NE(h.run.out.find("pathrewrite: functions=00000001 own_hmod=00000001"), std::string::npos) << h.run.out;
    } else {
        EXPECT_EQ(h.run.out.find("pathrewrite:"), std::string::npos) << h.run.out;
        EXPECT_TRUE(logHas(h, "ErrM", "no path rewriting in this library: hook 'hookPathRewrite'")) << h.log;
    }
}

TEST(HookLibraries, AnotherTypeIsLoadedAndResolvedButNotCalled)
{
    HookRun h = runWithHooks(kHookDll + "@hookOther!other");
    EXPECT_TRUE(logHas(h, "Mesg", "Successfully loaded and resolved hook 'hookOther'")) << h.log;
    EXPECT_EQ(h.run.out.find("other: called"), std::string::npos) << h.run.out;
}

TEST(HookLibraries, LibrariesThatCannotBeLoadedOrResolvedAreSkipped)
{
    HookRun h = runWithHooks("nosuchhook@init;" + kHookDll + "@noSuchSymbol " + kHookDll + "@hookGeneric");
    EXPECT_TRUE(logHas(h, "ErrM", "Failed to load rewriter 'nosuchhook', rc=")) << h.log;
    EXPECT_TRUE(logHas(h, "ErrM", "Failed to resolve rewriter 'noSuchSymbol' in '" + kHookDll + "', rc=127")) << h.log;
    EXPECT_NE(h.run.out.find("generic: own_hmod=00000001"), std::string::npos) << "the next entry\n" << h.run.out;
}

TEST(HookLibraries, AMalformedValueIsLoggedAndTheRestIgnored)
{
    HookRun h = runWithHooks(kHookDll + "@hookGeneric DLL@ " + kHookDll + "@hookOther!other");
    EXPECT_NE(h.run.out.find("generic:"), std::string::npos) << "the entry before still counts\n" << h.run.out;
    // The blank after DLL@ shows that the message quotes the rest of the value, not just the bad
    // entry.
    EXPECT_TRUE(logHas(h, "ErrM", "missformed export specification; 'DLL@ ")) << h.log;
    EXPECT_TRUE(logHas(h, "ErrM", "stopped parsing!")) << h.log;
    // Only Mesg lines are searched: the error line quotes the rest of the value and so contains
    // hookOther itself.
    EXPECT_FALSE(logHas(h, "Mesg", "hookOther")) << "nothing after the stop\n" << h.log;
    EXPECT_EQ(h.run.err, "") << "a malformed value is no failed assertion";
}

TEST(HookLibraries, OnlySeparatorsLoadNothing)
{
    HookRun h = runWithHooks(";;  ");
    // The two lines are the loader's entry and leave records; a third would mean that it did more
    // than skip the separators.
    EXPECT_EQ(h.loaderLines, 2u) << h.log;
    EXPECT_TRUE(logHas(h, "Entr", "__libc_back_hooksInit: pszSpec=';;  '")) << h.log;
    EXPECT_TRUE(logHas(h, "Leav", "__libc_back_hooksInit (")) << h.log;
    for (const diag::LogLine &l : h.lines)
        EXPECT_TRUE(l.type != "ErrM" && l.type != "Asrt") << l.text;
}
