// Spawn, exec and system across real processes: the driver program starts
// the reporter, the command interpreter, scripts and the shell, and the
// children report what they got.
#include <sys/stat.h>

#include "../sys/run_program.h"

namespace {

const std::string kCmdDir = SPAWN_CMD_DIR, kUnixRoot = SPAWN_UNIXROOT;

// The run with its output's line ends as "\n" (descriptor 1 is in text
// mode).
diag::ChildRun calls(const std::string &words, std::vector<std::string> env = {})
{
    diag::ChildRun r = diag::run("spawn_calls", words, env);
    std::string text;
    for (size_t i = 0; i < r.out.size(); ++i)
        if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n'))
            text += r.out[i];
    r.out = text;
    return r;
}

std::string out(const std::string &words, std::vector<std::string> env = {})
{
    diag::ChildRun r = calls(words, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

// The text of "key=[...]" (the first one in the output).
std::string bracketed(const std::string &text, const std::string &key)
{
    size_t at = text.find(key + "=[");
    if (at == std::string::npos)
        return "<missing " + key + ">";
    at += key.size() + 2;
    return text.substr(at, text.find("]\n", at) - at);
}

std::string cwd()
{
    char sz[PATH_MAX];
    return getcwd(sz, sizeof sz) ? sz : "";
}

const std::vector<std::string> kTable = {"reporter",  "two words",    "in\"side", "back\\\"slash", "trail\\",
                                          "trail blank\\ ", "",   "single'quote", "tab\there", "@resp",
                                          "*.c",       "plain"};

void expectTable(const std::string &text)
{
    EXPECT_EQ(os2test::field(text, "argc"), std::to_string(kTable.size())) << text;
    for (size_t i = 0; i < kTable.size(); ++i)
        EXPECT_EQ(bracketed(text, "arg" + std::to_string(i)), kTable[i]) << i;
}

}  // namespace

// Each kind of child reads its arguments back whole: the library's child
// from the marked form, a plain one from a line quoted for a C program's
// parser (wildcards and response files quoted on request).
TEST(Spawn, CommandLinesReachEachKindOfChild)
{
    const std::string plain = "\"two words\" in\\\"side back\\\\\\\"slash trail\\ \"trail blank\\ \" \"\" "
                              "\"single'quote\" \"tab\there\" @resp *.c plain";
    std::string text = out("lines aware");
    expectTable(text);
    EXPECT_EQ(bracketed(text, "tail"), "\x7FQuarn\x7F");
    text = out("lines plain");
    expectTable(text);
    EXPECT_EQ(bracketed(text, "tail"), plain);
    text = out("lines quote");
    expectTable(text);
    EXPECT_NE(bracketed(text, "tail").find("\"@resp\" \"*.c\" plain"), std::string::npos) << text;
    text = out("lines cmd");
    expectTable(text);
    EXPECT_EQ(bracketed(text, "tail"), plain) << "the flag makes a child of the library a plain one";
}

TEST(Spawn, AModeAbove2FailsBeforeAnythingStarts)
{
    std::string text = out("mode3");
    EXPECT_NE(text.find("rc=-1 errno=22\n"), std::string::npos) << text;
    EXPECT_NE(text.find("wait=-1 errno=10\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("argc="), std::string::npos);
}

// A child of the library that DosKillProcess ends ends by SIGTERM.
TEST(Spawn, WaitingGivesTheExitCodeOr128AndTheSignal)
{
    EXPECT_NE(out("pwait exit").find("rc=5\n"), std::string::npos);
    EXPECT_NE(out("pwait 9").find("rc=137\n"), std::string::npos);
    EXPECT_NE(out("pwait os2").find("rc=143\n"), std::string::npos);
}

TEST(Spawn, ExecEndsTheCallerAsItsChildEnded)
{
    diag::ChildRun r = calls("overlay exit");
    EXPECT_EQ(r.result.codeTerminate, 0u);
    EXPECT_EQ(r.result.codeResult, 3u) << r.out << r.err;
    EXPECT_EQ(r.out.find("exec returned"), std::string::npos);
    EXPECT_NE(out("overlay-parent").find("waited=1 signaled=1 sig=9 exited=0\n"), std::string::npos);
    std::string text = out("exec-fail");
    EXPECT_NE(text.find("exec=-1,-1,-1,-1,-1,-1,-1,-1,\nerrno=2\n"), std::string::npos) << text;
}

// Descriptors (not one marked close-on-exec), the Unix root of a chroot,
// the umask and an ignored signal reach the child through its block (its
// environment has none of them), which it has taken by the time P_NOWAIT
// returns.
TEST(Spawn, TheChildInheritsDescriptorsTheRootTheMaskAndIgnoredSignals)
{
    std::string text = out("inherit", {"UNIXROOT=C:" + kUnixRoot, "UNIXROOT_CHROOTED=1"});
    EXPECT_NE(text.find("taken=1\n"), std::string::npos) << text;
    std::string fds = "," + os2test::field(text, "fds");
    EXPECT_NE(fds.find(",0,1,2,"), std::string::npos) << fds;
    EXPECT_NE(fds.find(",5,"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(",6,"), std::string::npos) << fds;
    EXPECT_EQ(bracketed(text, "unixroot"), "C:" + kUnixRoot);
    EXPECT_EQ(os2test::field(text, "umask"), "27");
    EXPECT_EQ(os2test::field(text, "usr1_ignored"), "1");
}

// A .cmd file runs through cmd.exe found on the path, or through COMSPEC
// or OS2_SHELL; the interpreter's characters in the arguments stay
// literal, and an argument that cannot be passed literally is refused.
TEST(Spawn, ABatchFileRunsThroughTheCommandInterpreter)
{
    const std::string script = "\"C:" + cwd() + "/run it.cmd\"";
    std::string expected = script;
    for (char &ch : expected)
        if (ch == '/')
            ch = '\\';
    expected += " a&b \"c d\" 50% (x)";
    const std::string cmd = "C:" + kCmdDir + "/cmd.exe";
    struct Case {
        std::vector<std::string> env;
        std::string arg0;
    };
    for (const Case &c : {Case{{"PATH=C:" + kCmdDir}, "cmd.exe"}, Case{{"COMSPEC=" + cmd}, cmd},
                          Case{{"OS2_SHELL=" + cmd}, cmd}, Case{{"COMSPEC=" + cmd, "OS2_SHELL=C:/none.exe"}, cmd}}) {
        std::string text = out("script-cmd", c.env);
        EXPECT_EQ(bracketed(text, "cmd_arg0"), c.arg0) << text;
        EXPECT_EQ(bracketed(text, "cmd"), expected);
        EXPECT_EQ(text.find("cmd=", text.find("cmd=[") + 1), std::string::npos) << "one command: " << text;
        EXPECT_NE(text.find("rc=0 errno=0\n"), std::string::npos);
    }
    std::string text = out("script-refuse", {"PATH=C:" + kCmdDir});
    EXPECT_NE(text.find("rc=-1 errno=22\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("cmd="), std::string::npos);
}

TEST(Spawn, AHashBangScriptRunsItsInterpreterWithItsOption)
{
    std::string text = out("hashbang");
    EXPECT_EQ(os2test::field(text, "argc"), "4") << text;
    EXPECT_EQ(bracketed(text, "arg1"), "-opt");
    EXPECT_EQ(bracketed(text, "arg2"), "C:" + cwd() + "/script.sh");
    EXPECT_EQ(bracketed(text, "arg3"), "first arg");
}

// system: whether there is a shell, the shell's status, and a command
// run by the Unix tree's shell.
TEST(Spawn, SystemRunsTheDefaultShell)
{
    const std::string root = "UNIXROOT=C:" + kUnixRoot;
    EXPECT_EQ(os2test::field(out("system-null", {root}), "system"), "1");
    EXPECT_EQ(os2test::field(out("system-null"), "system"), "0");
    EXPECT_EQ(os2test::field(out("system-null", {"SHELL=C:/no/such/sh.exe"}), "system"), "0");
    EXPECT_NE(out("system-exit", {root}).find("system_exited=1 status=3\n"), std::string::npos);
    std::string text = out("system-run", {root});
    EXPECT_EQ(os2test::field(text, "argc"), "3") << text;
    EXPECT_EQ(bracketed(text, "arg1"), "one");
    EXPECT_EQ(bracketed(text, "arg2"), "two");
    EXPECT_NE(text.find("status=0\n"), std::string::npos);
}

TEST(Spawn, TheDefaultShell)
{
    mkdir("tree", 0755);
    mkdir("tree/usr", 0755);
    mkdir("tree/usr/bin", 0755);
    mkdir("bash", 0755);
    mkdir("bash/usr", 0755);
    mkdir("bash/usr/bin", 0755);
    close(creat("bash/usr/bin/bash.exe", 0755));
    const std::string tree = "UNIXROOT=C:" + cwd() + "/tree", root = "UNIXROOT=C:" + kUnixRoot;
    struct Case {
        const char *pszWords;
        std::vector<std::string> env;
        int rc;
        std::string shell;
        unsigned off;
        const char *pszOpt;
    };
    const std::string longName = "C:/" + std::string(300, 'x') + ".exe";
    for (const Case &c : {
             Case{"shell", {root, "SHELL=C:/x/zsh.exe"}, 0, "/@unixroot/usr/bin/sh.exe", 19, "-c"},
             Case{"shell", {"UNIXROOT=C:" + cwd() + "/bash"}, 0, "/@unixroot/usr/bin/bash.exe", 19, "-c"},
             Case{"shell", {tree, "SHELL=C:/x/zsh.exe"}, 0, "C:/x/zsh.exe", 0, "-c"},
             Case{"shell", {tree, "SHELL=C:/x/bash"}, 0, "C:/x/bash", 5, "-c"},
             Case{"shell", {"SHELL=C:/x/zsh.exe"}, 0, "C:/x/zsh.exe", 5, "-c"},
             Case{"shell", {"SHELL=C:/x/zsh.exe", "COMSPEC=C:/os2/CMD.EXE"}, 0, "C:/x/zsh.exe", 5, "-c"},
             Case{"shell", {tree, "COMSPEC=C:/os2/CMD.EXE"}, 0, "C:/os2/CMD.EXE", 0, "/c"},
             Case{"shell", {tree, "YLXSHELL=C:/4/4os2.exe", "SHELL=C:/x/sh"}, 0, "C:/4/4os2.exe", 0, "/c"},
             Case{"shell", {tree, "OS2_SHELL=C:/d/command.com"}, 0, "C:/d/command.com", 0, "/c"},
             Case{"shell", {tree, "OS2_SHELL=C:/d/4dos.com"}, 0, "C:/d/4dos.com", 0, "/c"},
             Case{"shell nounix", {root, "SHELL=C:/x/sh", "COMSPEC=C:/os2/cmd.exe"}, 0, "C:/os2/cmd.exe", 0, "/c"},
             Case{"shell nounix", {root, "SHELL=C:/x/murl.exe"}, 0, "C:/x/murl.exe", 5, "-c"},
             Case{"shell", {tree}, -2, "", 99, ""},
             Case{"shell", {tree, "SHELL=" + longName}, -63, "", 99, ""},
             Case{"shell small", {tree, "SHELL=C:/x/sh"}, -84, "", 99, ""},
         }) {
        std::string text = out(c.pszWords, c.env);
        std::string where = std::string(c.pszWords) + " " + c.env.back();
        EXPECT_EQ(os2test::field(text, "shell_rc"), std::to_string(c.rc)) << where << "\n" << text;
        EXPECT_EQ(bracketed(text, "shell"), c.shell) << where;
        EXPECT_EQ(os2test::field(text, "shell_off"), std::to_string(c.off)) << where;
        EXPECT_EQ(bracketed(text, "shell_opt"), c.pszOpt) << where;
    }
}

TEST(Spawn, NamesOf255BytesAreLookedUpAndLongerOnesRefused)
{
    std::string text = out("names");
    EXPECT_NE(text.find("name255=-1 errno=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name256=-1 errno=63\n"), std::string::npos) << text;
}

TEST(Spawn, LargeBlocksAreBuiltOnTheHeapAndBlocksPast64KiBRefused)
{
    std::string text = out("big");
    EXPECT_EQ(os2test::field(text, "len1"), "10000") << text;
    EXPECT_NE(text.find("heap=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("args=-1 errno=7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("env=-1 errno=7\n"), std::string::npos) << text;
}

TEST(Spawn, SpawnleTakesTheEnvironmentAfterTheArguments)
{
    std::string text = out("spawnle");
    EXPECT_EQ(os2test::field(text, "argc"), "2") << text;
    EXPECT_EQ(bracketed(text, "arg1"), "one");
    EXPECT_EQ(bracketed(text, "env"), "R_ONLY=1");
    EXPECT_EQ(text.find("env=", text.find("env=[") + 1), std::string::npos);
    EXPECT_NE(text.find("rc=0\n"), std::string::npos);
}

// posix_spawn: actions naming a descriptor that is not open when they run
// fail before anything changes; after a dup2 onto 1, an open onto an open
// descriptor and a spawn that fails, the parent's table is as it was.
TEST(PosixSpawn, TheParentsDescriptorsAreAsTheyWere)
{
    std::string text = out("ps-unopened");
    EXPECT_NE(text.find("rc=22 pid=-7 same_fds=1 same_out=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dup2_rc=22\n"), std::string::npos);
    EXPECT_EQ(text.find("argc="), std::string::npos);
    text = out("ps-dup2");
    EXPECT_NE(text.find("rc=0 same_fds=1 same_out=1 same_five=1 report=1\n"), std::string::npos) << text;
    text = out("ps-fail");
    EXPECT_NE(text.find("rc=2 same_fds=1 same_out=1 same_five=1 report=0\n"), std::string::npos) << text;
    text = out("ps-open");
    EXPECT_NE(text.find("rc=0 same_six=1 report=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("later=0 open9=0 report=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("twice=22\n"), std::string::npos) << text;
}

TEST(PosixSpawn, ActionListsAndAttributes)
{
    std::string text = out("ps-attr", {std::string("PATH=C:") + OS2_TEST_PROGRAMS});
    EXPECT_EQ(os2test::field(text, "sizes"), "76,96") << text;
    EXPECT_EQ(os2test::field(text, "bad"), "9,9,9,9 ok=0");
    EXPECT_EQ(os2test::field(text, "used"), "9 allocated=16");
    EXPECT_EQ(os2test::field(text, "policy"), "22,22,0,0,0,");
    EXPECT_EQ(os2test::field(text, "back"), "2,10,77,1234,5678,10,5");
    EXPECT_EQ(os2test::field(text, "argc"), "1");
    EXPECT_EQ(os2test::field(text, "spawnp"), "0");
}

// Each thread's children get their own descriptor and never the other
// thread's, and the parent keeps neither.
TEST(PosixSpawn, TwoThreadsSpawningWithActionsKeepTheirDescriptorsApart)
{
    std::string text = out("ps-threads");
    EXPECT_NE(text.find("errors=0 own=24 leaks=0 parent_fds=0,1,2,"), std::string::npos) << text;
    std::string fds = "," + text.substr(text.find("parent_fds=") + 11);
    EXPECT_EQ(fds.find(",20,"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(",21,"), std::string::npos) << fds;
}

// Pipes to commands of the default shell: the command's output read back,
// its input written, its status from pclose, and the caller's descriptors
// as they were.
TEST(Spawn, PopenRunsACommandOnAPipe)
{
    std::string text = out("popen", {"UNIXROOT=C:" + kUnixRoot});
    EXPECT_NE(text.find("bad=0 errno=22 same=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("read_open=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("read_arg1=1 read_status=0 exited=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("again=-1 errno=9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("exit3=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("write_status=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("copied=1 status=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("big_closed=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("plain=-1 errno=10 still_open=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("other_waited=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("same_after=1\n"), std::string::npos) << text;
}

// While one thread's command runs with the pipe as descriptor 1, neither
// the other thread's command nor the thread printing to stdout meets it.
TEST(Spawn, PopenFromTwoThreadsWhileAThirdPrintsKeepsEachOutputApart)
{
    std::string text = out("popen-swap", {"UNIXROOT=C:" + kUnixRoot});
    const std::string tail = text.substr(text.size() - std::min<size_t>(text.size(), 999));
    EXPECT_NE(text.find("bad_rounds=0,0 "), std::string::npos) << tail;
    size_t cThird = 0, at = 0, next;
    while ((next = text.find('\n', at)) != std::string::npos && text.compare(at, 11, "bad_rounds=") != 0) {
        ASSERT_EQ(text.substr(at, next - at), "third") << "at " << at;
        cThird++;
        at = next + 1;
    }
    EXPECT_EQ(os2test::field(text, "third_lines"), std::to_string(cThird));
}
