// The console and miscellaneous front ends in programs of the runtime.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "misc_program.h"

TEST(ConsoleCalls, LoginNameFromTheEnvironment)
{
    struct Case {
        const char *want;
        std::vector<std::string> env;
    };
    // The wanted name travels to the program as an argument, and the program does the comparing.
    // The second case sets both variables and shows that LOGNAME wins over USER.
    for (const Case &c : {Case{"tom", {"USER=tom"}}, Case{"ann", {"LOGNAME=ann", "USER=tom"}}, Case{"-", {}},
                          Case{"root", {"LOGNAME=root"}}, Case{"abcdefghij", {"LOGNAME=abcdefghij"}}}) {
        SCOPED_TRACE(c.want);
        misc::expectChecksPass("console_calls", std::string("login ") + c.want, c.env);
    }
}

TEST(ConsoleCalls, PerrorWritesThePrefixAndTheText)
{
    diag::ChildRun r = diag::runClean("console_calls", "perror");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "x: No such file or directory\nNo such file or directory\nNo such file or directory\n"
                     "y: Unknown error 200\nz: Inappropriate file type or format\nz: Identifier removed\n"
                     "z: Value too large to be stored in data type\nz: Illegal byte sequence\n");
}

TEST(ConsoleCalls, NodesLinksAndOwners) { misc::expectChecksPass("console_calls", "nodes"); }

TEST(ConsoleCalls, PasswordsFromAPipe)
{
    diag::ChildRun r = diag::runClean("console_calls", "getpass");
    EXPECT_EQ(r.out, "");
    // The prompts and line ends go to standard error, and the comparison is exact, so a password
    // that leaked into either stream would fail the test.
    EXPECT_EQ(r.err, "Password: \r\nAgain: \r\n\r\n");
}

namespace {

// A program of the runtime under os2run on a pseudo-terminal, which the
// test types into as a user would.
class TerminalRun {
public:
    explicit TerminalRun(const std::vector<std::string> &args)
    {
        // Flags not named below stay zero. ECHO has to start on, because typeWhenReading takes its
        // going off as the sign that the program reads keys.
        struct termios t = {};
        t.c_iflag = ICRNL;
        t.c_oflag = 0;  // the program's bytes as they are
        t.c_cflag = CS8 | CREAD;
        t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
        t.c_cc[VINTR] = 3;
        t.c_cc[VERASE] = 127;
        t.c_cc[VKILL] = 21;
        t.c_cc[VEOF] = 4;
        t.c_cc[VMIN] = 1;
        cfsetspeed(&t, B38400);
        std::vector<std::string> argv{OS2_BIN_DIR "/os2run", os2test::program("console_calls")};
        argv.insert(argv.end(), args.begin(), args.end());
        // Output still buffered at the fork would be in the child's copy too and could be written
        // twice.
        fflush(stdout);
        // The child gets the terminal as its standard streams and becomes os2run; the parent keeps
        // the master side. If the fork fails, pid_ is negative and the destructor leaves it alone,
        // as kill with -1 would signal far more than one process.
        pid_ = forkpty(&master_, nullptr, &t, nullptr);
        if (pid_ == 0)
            os2test::execArguments(argv);
        EXPECT_GT(pid_, 0);
    }
    ~TerminalRun()
    {
        // After status() has reaped the child its number may belong to another process, so it must
        // not be signalled again. The wait after the kill leaves no zombie.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    // A copy would kill the same child and close the same descriptor a second time.
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    // The output from the last take on, up to and with the marker.
    std::string takeUntil(const std::string &marker)
    {
        size_t at;
        while ((at = text_.find(marker)) == std::string::npos) {
            pollfd p{master_, POLLIN, 0};
            char buf[512];
            // The 30 seconds apply to each wait, not to the whole take. A timeout counts as 0
            // bytes and ends the loop just as end of file or a read error does.
            ssize_t n = poll(&p, 1, 30000) > 0 ? read(master_, buf, sizeof(buf)) : 0;
            if (n <= 0)
                break;
            text_.append(buf, size_t(n));
        }
        // Without the marker all the text so far is returned, so the caller's comparison shows
        // what came instead. Text after a marker stays in text_ for the next take.
        size_t end = at == std::string::npos ? text_.size() : at + marker.size();
        std::string taken = text_.substr(0, end);
        text_.erase(0, end);
        return taken;
    }

    // Types once the program reads the keyboard: the terminal's echo is off.
    void typeWhenReading(const std::string &keys)
    {
        struct termios t;
        // Looks about once a millisecond for up to some 30 seconds. Keys sent earlier would be
        // echoed by the terminal and spoil the exact comparisons of the output.
        for (int i = 0; i < 30000; ++i) {
            ASSERT_EQ(tcgetattr(master_, &t), 0);
            if (!(t.c_lflag & ECHO))
                break;
            usleep(1000);
        }
        ASSERT_FALSE(t.c_lflag & ECHO) << "the program never read the keyboard";
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // Blocks without a timeout until the program ends, so call it once, after the last input the
    // program waits for. It returns the raw wait status; the initial -1 does not pass for a normal
    // exit if the wait fails.
    int status()
    {
        int st = -1;
        waitpid(pid_, &st, 0);
        ended_ = true;
        return st;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string text_;
};

}  // namespace

TEST(ConsoleCalls, PasswordsTypedAtTheTerminal)
{
    struct Case {
        std::string keys, want;
    };
    // Backspace and 0x7f each take back one character and do nothing on an empty line; Escape and
    // 0x15 drop the whole line. Of 200 characters the first 128 are kept.
    const Case cases[] = {
        {"abc\bd\r", "abd"},
        {"abc\x7f" "d\r", "abd"},
        {"abc\x1bxy\r", "xy"},
        {"abc\x15xy\n", "xy"},
        {"\b\x7fq\r", "q"},
        {std::string(200, 'k') + "\r", std::string(128, 'k')},
        {"\r", ""},
    };
    TerminalRun run({"ttypass", std::to_string(std::size(cases))});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(run.takeUntil("Password: "), "Password: ");
        run.typeWhenReading(c.keys);
        // The take starts right after the prompt, so any echoed key would stand before the line
        // end.
        EXPECT_EQ(run.takeUntil(">\r\n"), "\r\n<" + c.want + ">\r\n") << "nothing echoed";
    }
    // _getpass1 takes the terminal on standard input for the keyboard.
    EXPECT_EQ(run.takeUntil("Once more: "), "Once more: ");
    // The literal is split because the hex escape would otherwise take in the letters c and e.
    run.typeWhenReading("on\x1b" "ce\r");
    EXPECT_EQ(run.takeUntil(">\r\n"), "\r\n<ce>\r\n");
    int st = run.status();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

TEST(ConsoleCalls, KeysReadFromTheTerminal)
{
    TerminalRun run({"kbd"});
    EXPECT_EQ(run.takeUntil("ready\r\n"), "ready\r\n");
    // A letter, Escape alone, the up and F1 keys (0 and the scan code), Enter, q; then z echoed.
    run.typeWhenReading("a\x1b" "b\x1b[A\x1bOP\rq");
    // The arrow and F1 sequences each become two codes, 0 72 and 0 59, while the Escape before b
    // stays a plain 27 because no key sequence follows it.
    EXPECT_EQ(run.takeUntil("113 "), "97 27 98 0 72 0 59 13 113 ");
    run.typeWhenReading("z");
    // The terminal's echo is off, so the z in front of the bar was written by the program; 122 is
    // its code.
    EXPECT_EQ(run.takeUntil("\r\n"), "z| 122\r\n");
    int st = run.status();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

TEST(ConsoleCalls, PageAccess) { misc::expectChecksPass("console_calls", "mprotect"); }

TEST(ConsoleCalls, SoftwareInterruptsRunNothing) { misc::expectChecksPass("console_calls", "int86"); }

TEST(ConsoleCalls, CompatibilityEntriesEndTheProcess)
{
    // The two entries end differently: this one with its message and exit code 2, the other in the
    // way expectAborted checks.
    diag::ChildRun bad = diag::run("console_calls", "os2bad", {});
    EXPECT_EQ(bad.err, "\r\nOS/2 API call not fixed up\r\n");
    EXPECT_EQ(bad.result.codeResult, 2u);
    os2test::expectAborted(diag::run("console_calls", "obsolete", {}), "\r\n__stub_function\r\n");
}
