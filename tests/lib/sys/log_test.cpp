// The log across real processes: the file a program leaves in its current
// folder, its header, prefix columns, depth rules, group switches, cut
// lines, bad pointers, hex dumps, the handle it uses, explicit instances,
// and no file at all without LIBC_LOGGING.
#include <map>
#include <sstream>
#include <set>

#include "run_program.h"

using namespace diag;

namespace {

const LogLine *findLine(const std::vector<LogLine> &lines, const std::string &type, const std::string &rest)
{
    for (const LogLine &l : lines)
        if (l.type == type && l.rest == rest)
            return &l;
    return nullptr;
}

// The elapsed-time form: " name (N ms): text".
bool hasElapsed(const LogLine &l, const std::string &errnoAndName, const std::string &text)
{
    std::regex form(" " + errnoAndName + R"( \(-?[0-9]+ ms\): )" + text);
    return std::regex_match(l.rest, form);
}

TEST(Logging, TraceLinesFollowTheColumnsAndDepthRules)
{
    ChildRun r = run("log_calls", "trace", {"LIBC_LOGGING=ALL"});
    ASSERT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out;
    std::string log = readFile(logName(r.pid));
    ASSERT_FALSE(log.empty());

    // The header.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^Opened log at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d
Process ID: 0x[0-9a-f]+ \(\d+\) Parent PID: 0x[0-9a-f]+ \(\d+\) Type: \d+
Exe hmte  : 0x[0-9a-f]+ \(.*log_calls\.exe\)
First arg : log_calls
Second arg: trace
)")))
        << log;
    char pidLine[64];
    snprintf(pidLine, sizeof(pidLine), "Process ID: %#lx (%lu)", (unsigned long)r.pid, (unsigned long)r.pid);
    EXPECT_NE(log.find(pidLine), std::string::npos);
    EXPECT_NE(log.find("\nCur dir   : C:\\"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\nCRT Module: .* hmod=0x[0-9a-f]+ \(.*corvx0\.dll\)
__libc_logInit: addr 0x[0-9a-f]{8} iObj=\d+ offObj=0x[0-9a-f]+
)")))
        << log;
    EXPECT_NE(log.find("   v     v  v   v    v    v      v       v\n"
                       "xxxxxxxx tt nn gggg dddd eeee function [(ms)]: message\n"),
              std::string::npos);

    std::vector<LogLine> lines = reportLines(log);
    for (const LogLine &l : lines) {
        EXPECT_EQ(l.tid, "01") << l.text;
        EXPECT_EQ(l.ts.size(), 8u);
    }
    struct Expected {
        const char *type, *depth, *group, *rest;
    } plain[] = {
        {"Entr", "01", "0017", " 001d outer: a=1"},
        {"Entr", "02", "0019", " 001d inner: b=x"},
        {"Mesg", "01", "0017", " 001d outer: no time"},
        {"ErrM", "01", "0017", " 001d outer: file.c(43):"},
        {"ErrM", "01", "0017", " 001d: bad 5"},
        {"ErrM", "01", "0017", " 001d: worse"},
        {"ErrL", "01", "0017", " 001d: failed"},
        {"Mesg", "00", "001d", " 001d lowptr: s=<NULL>|"},
        {"Mesg", "00", "001d", " 001d badptr: !!!Format Exception!!! s=%s|"},
        {"Mesg", "00", "001d", " 001d badfmt: !!!Format Exception!!! "},
        {"Mesg", "00", "001d", " 001d after: still here"},
        {"Dump", "00", "001d", " 001d dump: data"},
    };
    for (const Expected &e : plain) {
        const LogLine *l = findLine(lines, e.type, e.rest);
        ASSERT_NE(l, nullptr) << e.type << e.rest << "\n" << log;
        EXPECT_EQ(l->depth, e.depth) << l->text;
        EXPECT_EQ(l->group, e.group) << l->text;
    }

    // Matched entry and leave lines show the same depth; the leave without
    // an entry shows fe.
    int leaves = 0;
    for (const LogLine &l : lines) {
        if (l.type == "Leav" && hasElapsed(l, "001d inner", "ret 0")) {
            EXPECT_EQ(l.depth, "02");
            ++leaves;
        } else if (l.type == "Mesg" && hasElapsed(l, "001d inner", "msg ab")) {
            EXPECT_EQ(l.depth, "02");
            ++leaves;
        } else if (l.type == "ErrM" && hasElapsed(l, "001d outer", R"(file\.c\(42\):)")) {
            EXPECT_EQ(l.depth, "01");
            ++leaves;
        } else if (l.type == "ErrL" && hasElapsed(l, "001d outer", R"(file\.c\(44\):)")) {
            EXPECT_EQ(l.depth, "01");
            ++leaves;
        } else if (l.type == "Leav" && hasElapsed(l, "001d unmatched", "x")) {
            EXPECT_EQ(l.depth, "fe");
            ++leaves;
        }
    }
    EXPECT_EQ(leaves, 5) << log;

    // A line longer than the buffer is cut and still ends with a newline.
    size_t at = log.find(" 001d long: abcdefghij");
    ASSERT_NE(at, std::string::npos);
    size_t start = log.rfind('\n', at) + 1;
    size_t end = log.find('\n', at);
    EXPECT_EQ(end - start, 510u);
    // So is an error's source line with a long file name.
    at = log.find(" 001d longfile: abcdefghij");
    ASSERT_NE(at, std::string::npos);
    start = log.rfind('\n', at) + 1;
    end = log.find('\n', at);
    EXPECT_EQ(end - start, 510u);
    EXPECT_EQ(log.compare(end + 1, 22, log.substr(start, 20) + "Er"), 0) << log.substr(start, 600);

    // The dump: 16 bytes a line, the blank after the ninth byte a dash,
    // characters from column 50 of the hex part.
    unsigned long data = number(r.out, "data");
    const LogLine *header = findLine(lines, "Dump", " 001d dump: data");
    ASSERT_NE(header, nullptr);
    std::string prefix = header->ts + " " + header->tid + " " + header->depth + " 001d Dump: ";
    char addr[2][32];
    snprintf(addr[0], sizeof(addr[0]), "%08lx 00000000  ", data);
    snprintf(addr[1], sizeof(addr[1]), "%08lx 00000010  ", data + 16);
    std::string dump1 = prefix + addr[0] + "00 01 30 41 7f 80 ff 20 39-61 62 63 64 65 66 67   " + "..0A\x7f...9abcdefg\n";
    std::string dump2 = prefix + addr[1] + "68 69 6a 2e " + std::string(38, ' ') + "hij.\n";
    EXPECT_NE(log.find("\n" + dump1 + dump2), std::string::npos) << log;

    // Raw text, cut at its count, without prefix.
    EXPECT_NE(log.find("\nraw\n"), std::string::npos);
}

TEST(Logging, LibcLoggingSwitchesGroups)
{
    struct {
        const char *value;
        std::set<std::string> groups;
    } cases[] = {
        {"-ALL+BACK_FS+FORK", {"0017", "0019", "0026", "0027", "ffff"}},
        {"-all+back_fs", {"0026", "0027", "ffff"}},
        {"-ALL", {"0026", "0027", "ffff"}},
        {"-HEAP STREAM\t-future", {}},
        {"-MISC;MISC", {}},
        {"", {}},
    };
    for (auto &c : cases) {
        std::set<std::string> want = c.groups;
        if (want.empty()) {
            // All groups but the ones the value switches off.
            for (int g = 0; g < 40; ++g) {
                char s[8];
                snprintf(s, sizeof(s), "%04x", g);
                want.insert(s);
            }
            want.insert("ffff");
            if (std::string(c.value).find("HEAP") != std::string::npos) {
                want.erase("0002");
                want.erase("0011");
            }
        }
        ChildRun r = run("log_calls", "groups", {std::string("LIBC_LOGGING=") + c.value});
        ASSERT_NE(r.out.find("done"), std::string::npos) << r.out;
        std::set<std::string> got;
        for (const LogLine &l : reportLines(readFile(logName(r.pid))))
            got.insert(l.group);
        EXPECT_EQ(got, want) << "LIBC_LOGGING=" << c.value;
    }
}

TEST(Logging, FileHandleIsTenOrAboveAndNotInherited)
{
    ChildRun r = run("log_calls", "handles", {"LIBC_LOGGING=ALL"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out;
    std::map<std::string, std::map<unsigned long, unsigned long>> lists;
    std::regex handle(R"((open|child) ([0-9a-f]{8}) ([0-9a-f]{8}))");
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), handle), e; i != e; ++i)
        lists[(*i)[1]][std::stoul((*i)[2], nullptr, 16)] = std::stoul((*i)[3], nullptr, 16);
    unsigned long log = number(r.out, "log");
    ASSERT_TRUE(lists["open"].count(log)) << r.out;
    EXPECT_GE(log, 10u);
    EXPECT_EQ(lists["open"][log] & OPEN_FLAGS_NOINHERIT, ULONG(OPEN_FLAGS_NOINHERIT));
    EXPECT_FALSE(lists["child"].count(log)) << "the child inherited the log handle: " << r.out;
    // The ten duplicates of the move are closed again, and the open could
    // have landed below 10.
    EXPECT_LE(lists["open"].size(), lists["child"].size() + 1) << r.out;
    bool lowFree = false;
    for (unsigned long h = 3; h < 10; ++h)
        lowFree |= !lists["open"].count(h);
    EXPECT_TRUE(lowFree) << r.out;
}

// With the instance refusing buffers above 512 MB, as OS/2 does for these
// calls, the log is still made (the main thread's stack lies above the
// line) and its handle still moved above the first ten.
TEST(Logging, TheFileIsMadeWhenHighBuffersAreRefused)
{
    ChildRun r = run("log_calls", "handles", {"LIBC_LOGGING=ALL"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out;
    EXPECT_GE(number(r.out, "log"), 10u) << r.out;
    EXPECT_NE(readFile(logName(r.pid)).find("Opened log at "), std::string::npos);
}

TEST(Logging, NoFileWithoutLibcLogging)
{
    std::regex logFile(R"(libc_[0-9a-f]{4,}\.log)");
    ChildRun r = run("log_calls", "silent", {"OTHER=1"});
    EXPECT_EQ(r.result.codeResult, 0u);
    EXPECT_TRUE(filesMatching(logFile).empty());

    // The same program logs once LIBC_LOGGING is there, even empty.
    ChildRun logged = run("log_calls", "silent", {"LIBC_LOGGING="});
    EXPECT_EQ(logged.result.codeResult, 0u);
    EXPECT_NE(readFile(logName(logged.pid)).find(" silent: nobody reads this\n"), std::string::npos);
}

TEST(Logging, ExplicitInstances)
{
    ChildRun r = run("log_calls", "instance", {"OTHER=1"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out;
    EXPECT_EQ(number(r.out, "opened"), 1u);

    std::vector<LogLine> lines = reportLines(readFile("explicit_ab.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, "Entr");
    EXPECT_EQ(lines[0].depth, "ff");
    EXPECT_EQ(lines[0].group, "0007");
    EXPECT_EQ(lines[0].rest, " 0000 explicit: one");
    EXPECT_EQ(lines[1].type, "Leav");
    EXPECT_EQ(lines[1].depth, "ff");

    std::string groups = readFile("groups.log");
    EXPECT_NE(groups.find(" g: on\n"), std::string::npos);
    EXPECT_NE(groups.find(" g: beyond\n"), std::string::npos);
    EXPECT_EQ(groups.find(" g: off\n"), std::string::npos);

    // Refusals: NULL with EINVAL for bad arguments, EACCES when the file
    // cannot be made.
    EXPECT_EQ(number(r.out, "flags"), 0x100u | 22);
    EXPECT_EQ(number(r.out, "noformat"), 0x100u | 22);
    EXPECT_EQ(number(r.out, "nogroups"), 0x100u | 22);
    EXPECT_EQ(number(r.out, "highbase"), 0x100u | 22);
    EXPECT_EQ(number(r.out, "nodir"), 0x100u | 13);

    // No default instance without LIBC_LOGGING.
    EXPECT_TRUE(filesMatching(std::regex(R"(libc_[0-9a-f]{4,}\.log)")).empty());
}

}  // namespace

namespace {

TEST(Logging, ForkRoutinesSendTheInstanceAndRelocateTheChildsHandles)
{
    // Without a default instance nothing is sent, and the child has
    // nothing to relocate.
    ChildRun none = run("log_fork", "noinstance", {"OTHER=1"});
    ASSERT_NE(none.out.find("done"), std::string::npos) << none.out << none.err;
    EXPECT_EQ(number(none.out, "no_instance"), 0u);
    EXPECT_EQ(number(none.out, "invoked"), 0u);
    EXPECT_EQ(number(none.out, "relocate"), 0u);

    ChildRun r = run("log_fork", "relocate", {"LIBC_LOGGING=ALL"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out << r.err;
    // Only the exec-parent stage sends the 12-byte instance to the child's
    // relocation routine, and the service's result comes back.
    EXPECT_EQ(number(r.out, "other_op"), 0u);
    EXPECT_EQ(number(r.out, "invoked_other_op"), 0u);
    EXPECT_EQ(number(r.out, "exec_parent"), 5u);
    EXPECT_EQ(number(r.out, "invoked"), 1u);
    EXPECT_EQ(number(r.out, "same_routine"), 1u);
    EXPECT_EQ(number(r.out, "cb"), 12u);
    unsigned long file = number(r.out, "file"), mutex = number(r.out, "mutex");
    EXPECT_GE(file, 10u);

    EXPECT_EQ(number(r.out, "wrong_size"), 0u);
    EXPECT_EQ(number(r.out, "relocate"), 0u);
    EXPECT_EQ(number(r.out, "new_file"), 19u);
    EXPECT_EQ(number(r.out, "new_mutex"), 0x10000u | 300);
    EXPECT_EQ(number(r.out, "old_open"), 0u);
    EXPECT_EQ(number(r.out, "new_state") & OPEN_FLAGS_NOINHERIT, ULONG(OPEN_FLAGS_NOINHERIT));
    EXPECT_EQ(number(r.out, "next_mutex_below"), 1u);
    EXPECT_EQ(number(r.out, "unreachable"), 0u);
    EXPECT_EQ(number(r.out, "kept_mutex"), 0x10000u | 300);

    std::string log = readFile(logName(r.pid));
    EXPECT_TRUE(std::regex_search(log, std::regex(R"( ffff Mesg [0-9a-f]{4} __libc_logForkChildRelocate \(-?\d+ ms\): )"
                                                  "Successfully relocated the log handle from " +
                                                  std::to_string(file) + " to 19\n")))
        << log;
    EXPECT_NE(log.find("Successfully relocated the log mutex from " + std::to_string(mutex) + " to " +
                       std::to_string(0x10000 | 300) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Failed to relocate the mutex.  parent=0x3000 child=0x1012c rc="), std::string::npos) << log;
    EXPECT_NE(log.find(" forktest: after\n"), std::string::npos) << "written through the relocated handle";
}

}  // namespace

namespace {

TEST(Logging, LinesOfConcurrentThreadsStayWhole)
{
    ChildRun r = run("log_calls", "threads", {"LIBC_LOGGING=-ALL+THREAD"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out << r.err;
    std::string log = readFile(logName(r.pid));
    std::regex line(R"([0-9a-f]{8} ([0-9a-f]{2}) [0-9a-f]{2} 000c Mesg [0-9a-f]{4} writer: thread (\d) line (\d+) )"
                    "of a message long enough to be written in pieces if it were not whole");
    std::map<std::string, int> next;  // per thread: the next line number
    int lines = 0;
    std::istringstream in(log.substr(log.find(" writer: start\n") + 15));
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << "a broken line: " << text;
        EXPECT_EQ(std::stoi(m[3]), next[m[2]]++) << text;
        ++lines;
    }
    EXPECT_EQ(lines, 4 * 500);
    EXPECT_EQ(next.size(), 4u);
}

TEST(Logging, ALostMutexIsReplaced)
{
    ChildRun r = run("log_calls", "lostmutex", {"LIBC_LOGGING=ALL"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(number(r.out, "closed_rc"), 0u);
    // Each time the new mutex is usable and the line was written.
    EXPECT_EQ(number(r.out, "replaced_request"), 0u);
    EXPECT_EQ(number(r.out, "third_request"), 0u);
    std::string log = readFile(logName(r.pid));
    EXPECT_NE(log.find(" lost: after close\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" lost: after owner died\n"), std::string::npos) << log;
}

}  // namespace
