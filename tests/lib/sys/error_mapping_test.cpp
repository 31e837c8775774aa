// OS/2 codes to errno values, the error texts and strerror, called in this
// process; the reverse mapping, the errno setter and the hard-error
// switch, in a child that has the library's internal mapping built in.
#include <string.h>

#include <string>

#include "run_program.h"

using namespace diag;

extern "C" {
int __libc_native2errno(unsigned long rc);
int *_errno(void);
extern const char *const _std_sys_errlist[];
extern const int _std_sys_nerr;
char *_std_strerror(int n);
extern unsigned long *__libc_gpTLS;
int _std_strerror_r(int n, char *buf, size_t size);
}

namespace {

// The library's own numbering.
enum {
    // The values follow the library, not the host's errno.h, and the two can differ: EAGAIN is 35
    // here but 11 on Linux. The k prefix keeps the names clear of the errno macros, which the
    // preprocessor would replace with numbers.
    kENOENT = 2, kESRCH = 3, kEINTR = 4, kEIO = 5, kE2BIG = 7, kENOEXEC = 8, kEBADF = 9, kECHILD = 10,
    kENOMEM = 12, kEACCES = 13, kEBUSY = 16, kEEXIST = 17, kEXDEV = 18, kEINVAL = 22, kEMFILE = 24,
    kENOSPC = 28, kESPIPE = 29, kEROFS = 30, kEPIPE = 32, kERANGE = 34, kEAGAIN = 35, kEOPNOTSUPP = 45,
    kENOTCONN = 57, kETIMEDOUT = 60, kENAMETOOLONG = 63,
};

TEST(ErrorMapping, OS2CodesToErrno)
{
    // Even code 0, success, comes back as EINVAL, so the mapping tells something only after a call
    // is known to have failed. Several codes share one errno, such as 5, 32 and 33 for EACCES.
    struct {
        unsigned long rc;
        int want;
    } cases[] = {
        {0, kEINVAL},       {1, kEINVAL},        {2, kENOENT},        {3, kENOENT},      {4, kEMFILE},
        {5, kEACCES},       {6, kEBADF},         {7, kEIO},           {8, kENOMEM},      {9, kEIO},
        {10, kEINVAL},      {11, kENOEXEC},      {15, kENOENT},       {16, kEBUSY},      {17, kEXDEV},
        {18, kENOENT},      {19, kEROFS},        {20, kEIO},          {27, kEIO},        {28, kENOSPC},
        {31, kEIO},         {32, kEACCES},       {33, kEACCES},       {39, kENOSPC},     {54, kEBUSY},
        {61, kENOSPC},      {62, kENOSPC},       {65, kEACCES},       {73, kEROFS},      {80, kEEXIST},
        {82, kENOENT},      {87, kEINVAL},       {89, kEAGAIN},       {95, kEINTR},      {99, kEACCES},
        {100, kENOMEM},     {105, kEINVAL},      {107, kEIO},         {109, kEPIPE},     {110, kENOENT},
        {111, kE2BIG},      {112, kENOSPC},      {114, kEBADF},       {123, kENOENT},    {128, kECHILD},
        {129, kECHILD},     {132, kESPIPE},      {164, kEAGAIN},      {184, kECHILD},    {190, kENOEXEC},
        {202, kENOEXEC},    {203, kENOENT},      {206, kENAMETOOLONG}, {213, kENOEXEC},  {228, kECHILD},
        {231, kEBUSY},      {232, kEAGAIN},      {233, kENOTCONN},    {282, kEOPNOTSUPP}, {284, kEEXIST},
        {290, kENOMEM},     {291, kEMFILE},      {301, kEBUSY},       {303, kESRCH},     {309, kESRCH},
        {316, kE2BIG},      {328, kEIO},         {334, kENOMEM},      {335, kEINVAL},    {640, kETIMEDOUT},
        {644, kEINVAL},     {645, kEINVAL},      {0xFFFFFFFF, kEINVAL},
    };
    for (auto &c : cases)
        EXPECT_EQ(__libc_native2errno(c.rc), c.want) << "OS/2 code " << c.rc;
}

TEST(ErrorMapping, ErrorTexts)
{
    // With 79 entries the valid numbers are 0 to 78. The last case below reads entry 78, and the
    // test of unknown numbers takes 79 as the first one outside, so a longer table means changing
    // both.
    EXPECT_EQ(_std_sys_nerr, 79);
    struct {
        int n;
        const char *text;
    } cases[] = {
        {0, "Error 0"},           {1, "Operation not permitted"},
        {9, "Bad file number"},   {28, "Disk full"},
        {47, "Address family not supported by protocol family"},
        {66, "Directory not empty"}, {67, "unused error number"},
        {70, "unused error number"}, {76, "unused error number"},
        {77, "No locks available"},  {78, "Function not implemented"},
    };
    for (auto &c : cases) {
        EXPECT_STREQ(_std_sys_errlist[c.n], c.text);
        EXPECT_STREQ(_std_strerror(c.n), c.text);
    }
}

// Before the library's start-up has made the thread-local word no thread
// has a block: the text of an unknown number still comes back.
TEST(ErrorMapping, StrerrorBeforeTheThreadHasItsBlock)
{
    unsigned long *pSaved = __libc_gpTLS;
    __libc_gpTLS = nullptr;
    // Each result is copied into a std::string at once, so the comparison does not rest on a
    // returned buffer staying unchanged through the next call. The pointer goes back before the
    // first EXPECT, which leaves just the two strerror calls running without it.
    std::string text = _std_strerror(-7);
    std::string known = _std_strerror(9);
    __libc_gpTLS = pSaved;
    EXPECT_EQ(text, "Unknown error -7");
    EXPECT_EQ(known, "Bad file number");
}

TEST(ErrorMapping, StrerrorOfUnknownNumbersAndShortBuffers)
{
    *_errno() = 0;
    EXPECT_STREQ(_std_strerror(-1), "Unknown error -1");
    // errno was cleared just before, so EINVAL comes from the strerror call, which reports an
    // unknown number this way and still returns a text.
    EXPECT_EQ(*_errno(), kEINVAL);
    EXPECT_STREQ(_std_strerror(79), "Unknown error 79");
    // The lowest int has no positive counterpart, so formatting it by negating an int would
    // overflow here.
    EXPECT_STREQ(_std_strerror(int(0x80000000)), "Unknown error -2147483648");

    char buf[64];
    *_errno() = 0;
    EXPECT_EQ(_std_strerror_r(2, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "No such file or directory");
    EXPECT_EQ(*_errno(), 0);
    // Four bytes hold "No " and the terminator. A short buffer still gets the cut text, but the
    // result is -1 with ERANGE.
    EXPECT_EQ(_std_strerror_r(2, buf, 4), -1);
    EXPECT_STREQ(buf, "No ");
    EXPECT_EQ(*_errno(), kERANGE);
    memcpy(buf, "untouched", 10);
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(_std_strerror_r(2, buf, 0), -1);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(_std_strerror_r(0, buf, 8), 0);  // "Error 0" just fits
    EXPECT_STREQ(buf, "Error 0");
    *_errno() = 0;
    // An unknown number fails with EINVAL and leaves the buffer alone: "Error 0" is what the call
    // with size 8 put there.
    EXPECT_EQ(_std_strerror_r(79, buf, sizeof(buf)), -1);
    EXPECT_EQ(*_errno(), kEINVAL);
    EXPECT_STREQ(buf, "Error 0");
}

TEST(ErrorMapping, ReverseMappingErrnoSetterAndHardErrors)
{
    ChildRun r = run("error_mapping_calls", "", {"LIBC_LOGGING=-ALL+NOGROUP"});
    ASSERT_NE(r.out.find("done"), std::string::npos) << r.out << r.err;
    // An e2n key carries the errno in hex: 0x16 is 22 and gives 87, 0x3f is 63 and gives 206. The
    // reverse mapping does not undo the forward one: EACCES (0xd) gives 31, which maps forward to
    // EIO. A set key names the OS/2 code, and its value is the resulting errno: 640 gives 60.
    struct {
        const char *key;
        unsigned long want;
    } cases[] = {
        {"e2n_00000000", 0},    {"e2n_00000002", 2},    {"e2n_00000016", 87}, {"e2n_0000003f", 206},
        {"e2n_0000000d", 31},   {"e2n_00000001", 31},   {"e2n_ffffffff", 31}, {"e2n_000003e8", 31},
        {"set_2", 2},           {"set_640", 60},        {"set_ffffffff", 22},
        {"push_rc", 0},         {"saved", 1},           {"push2_rc", 0},      {"inner", 0},
        {"bad_rc", 87},         {"kept_after_failure", 3}, {"pop_rc", 0},     {"restored", 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(number(r.out, c.key), c.want) << c.key;

    std::string log = readFile(logName(r.pid));
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n[0-9a-f]{8} 01 [0-9a-f]{2} 0000 Mesg 0002 _sys_set_errno: )"
                                                  R"(Set errno 2 for OS/2 error 2\n)")))
        << log;
    // The field after Mesg is the errno in hex, not the OS/2 code: 0x3c is 60, while 640 would be
    // 0x280.
    EXPECT_NE(log.find(" Mesg 003c _sys_set_errno: Set errno 60 for OS/2 error 640\n"), std::string::npos);
}

}  // namespace
