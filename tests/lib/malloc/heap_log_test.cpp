// The malloc family's reports in the log group HEAP: with the log on,
// every call writes its entry and its leave (an error leave for a failed
// malloc); with the group switched off, or without a log, the calls go
// straight to the heap and the log holds none of them.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "os2test.h"

namespace {

std::string environment(const std::string &var)
{
    return var + '\0' + '\0';
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string logName(PID pid)
{
    char name[32];
    snprintf(name, sizeof(name), "libc_%04lx.log", (unsigned long)pid);
    return name;
}

// The type and text (from the function name on) of each report of group
// HEAP (2) that a function of the family wrote.
std::vector<std::string> heapReports(const std::string &log)
{
    static const std::regex line("[0-9a-f]{8} [0-9a-f]{2,} [0-9a-f]{2,} 0002 (Entr|Leav|ErrL) [0-9a-f]{4} "
                                 "((malloc|calloc|realloc|free)\\b.*)");
    std::vector<std::string> reports;
    std::istringstream in(log);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            reports.push_back(m[1].str() + " " + m[2].str());
    }
    return reports;
}

os2test::ChildRun runCalls(const std::string &var)
{
    os2test::ChildRun r = os2test::runChild("heap_log_calls", "", environment(var).c_str());
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r;
}

TEST(HeapLogging, EveryCallReportsEntryAndLeave)
{
    os2test::ChildRun r = runCalls("LIBC_LOGGING=ALL");
    std::vector<std::string> reports = heapReports(readFile(logName(r.pid)));
    const std::vector<std::regex> expected = {
        std::regex(R"(Entr malloc: cb=5)"),
        std::regex(R"(Leav malloc \(\d+ ms\): ret 0x[0-9a-f]+)"),
        std::regex(R"(Entr calloc: cElements=3 cbElement=4)"),
        std::regex(R"(Leav calloc \(\d+ ms\): ret 0x[0-9a-f]+)"),
        std::regex(R"(Entr realloc: pv=0x[0-9a-f]+ cb=300)"),
        std::regex(R"(Leav realloc \(\d+ ms\): ret 0x[0-9a-f]+)"),
        std::regex(R"(Entr free: pv=0x[0-9a-f]+)"),
        std::regex(R"(Leav free \(\d+ ms\): )"),
        std::regex(R"(Entr free: pv=0x[0-9a-f]+)"),
        std::regex(R"(Leav free \(\d+ ms\): )"),
        std::regex(R"(Entr malloc: cb=4294967280)"),
        std::regex(R"(ErrL malloc \(\d+ ms\): .*)"),
    };
    ASSERT_GE(reports.size(), expected.size());
    // The program's own calls come last; start-up may allocate before them.
    size_t first = reports.size() - expected.size();
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_TRUE(std::regex_match(reports[first + i], expected[i])) << i << ": " << reports[first + i];
}

TEST(HeapLogging, NothingWithTheGroupOffOrWithoutALog)
{
    os2test::ChildRun r = runCalls("LIBC_LOGGING=ALL -HEAP");
    std::string log = readFile(logName(r.pid));
    EXPECT_FALSE(log.empty());
    EXPECT_TRUE(heapReports(log).empty()) << log;

    os2test::ChildRun silent = runCalls("OTHER=1");
    EXPECT_FALSE(std::ifstream(logName(silent.pid)).good());
}

}  // namespace
