// The malloc family's reports in the log group HEAP: with the log on,
// every call writes its entry and its leave (an error leave for a failed
// malloc); with the group switched off, or without a log, the calls go
// straight to the heap and the log holds none of them.
#include <algorithm>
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
// HEAP (2) that a function named by the pattern wrote.
std::vector<std::string> heapReports(const std::string &log,
                                     const std::string &functions = "malloc|calloc|realloc|free")
{
    const std::regex line("[0-9a-f]{8} [0-9a-f]{2,} [0-9a-f]{2,} 0002 (Entr|Leav|ErrL) [0-9a-f]{4} "
                          "((" + functions + ")\\b.*)");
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

os2test::ChildRun runCalls(const std::string &var, const std::string &word = "")
{
    os2test::ChildRun r = os2test::runChild("heap_log_calls", word, environment(var).c_str());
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

TEST(HeapLogging, VariantsQueriesDefaultHeapFunctionsAndProviderReport)
{
    os2test::ChildRun r = runCalls("LIBC_LOGGING=ALL", "variants");
    std::vector<std::string> reports =
        heapReports(readFile(logName(r.pid)), "_[hlt]\\w+|_msize|_mheap|_heap\\w+|_um_default_\\w+");
    // Each function's entry and leave, in the order of the calls.
    const char *const functions[] = {
        "_hmalloc",  "_hcalloc",   "_hrealloc", "_hstrdup",          "_lmalloc",            "_lcalloc",
        "_lrealloc", "_tmalloc",   "_tcalloc",  "_trealloc",         "_msize",              "_mheap",
        "_tfree",    "_theapmin",  "_heapchk",  "_heapmin",          "_heapset",            "_heap_walk",
        "_um_default_expand",      "_um_default_release",            "_um_default_shrink",
    };
    size_t next = 0;
    for (const char *function : functions)
        for (const char *type : {"Entr ", "Leav "}) {
            std::regex expected(std::string(type) + function + "\\b.*");
            while (next < reports.size() && !std::regex_match(reports[next], expected))
                next++;
            EXPECT_LT(next, reports.size()) << "no " << type << function << " in order";
            next++;
        }
    EXPECT_TRUE(std::find_if(reports.begin(), reports.end(),
                             [](const std::string &report) { return report.rfind("ErrL", 0) == 0; }) == reports.end());
}

TEST(HeapLogging, TheObsoleteBucketLookupEndsTheProcess)
{
    os2test::ChildRun r = os2test::runChild("heap_log_calls", "obsolete", environment("OTHER=1").c_str());
    os2test::expectAborted(r, "\r\n__stub_function\r\n");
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
