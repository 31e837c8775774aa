// The SafeDos wrappers under the instance setting that makes the system
// refuse buffers above the 512 MB line (set for every case of this
// driver): each wrapper gives the same answer for arguments below and
// above the line, where the plain call refuses the high ones.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corvx0_os2.h"

namespace {

// One wrapper: the call made with its arguments laid out in an area,
// through the wrapper or plainly, and what it answered; rcLow is its
// answer for low arguments (the named-pipe calls find no named pipes).
struct WrapperCase {
    const char *name;
    // Makes one call and reports it as text. fSafe picks the wrapper or the plain function of the
    // same signature, so both take identical arguments, and every pointer under test is built from
    // area, which alone decides whether it is low or high.
    std::function<std::string(char *area, bool fSafe)> run;
    APIRET rcLow = NO_ERROR;
};

// Output is appended only on success, because a failed call may leave its result words unset and
// these would spoil the comparison. Success keeps the blank even with empty output: "rc=0
// action=2" against a bare "rc=" and the code for a failure.
std::string answer(APIRET rc, const std::string &out = {})
{
    return "rc=" + std::to_string(rc) + (rc == NO_ERROR ? " " + out : "");
}

// A relative name shared by the cases, so each case that creates the file also unlinks it. A
// leftover would change what the next run reports, such as the action of an open.
const char kFileName[] = "wrapped.txt";

// A file of the given bytes, open read-write on a host descriptor.
int scratchFile(const char *data)
{
    int fd = open(kFileName, O_RDWR | O_CREAT | O_TRUNC, 0644);
    // The write leaves the file position at the end of the data, which the cases that seek from
    // the current position count on.
    EXPECT_EQ(write(fd, data, strlen(data)), ssize_t(strlen(data)));
    return fd;
}

// Each case lays its arguments at separate offsets of the area, so no result overwrites another
// argument. Offset 0xFFFC is the last word of the area's first 64 KB, so a result there lies far
// from its neighbours.
std::vector<WrapperCase> cases()
{
    return {
        {"SafeDosOpen",
         [](char *area, bool fSafe) {
             strcpy(area, kFileName);
             HFILE *phf = reinterpret_cast<HFILE *>(area + 256);
             ULONG *pAction = reinterpret_cast<ULONG *>(area + 260);
             APIRET rc = (fSafe ? SafeDosOpen : DosOpen)(area, phf, pAction, 0, FILE_NORMAL,
                                                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
             // Read before rc is looked at, which is harmless: answer drops the text when the call
             // failed.
             std::string out = "action=" + std::to_string(*pAction);
             if (rc == NO_ERROR)
                 DosClose(*phf);
             // Removed after every run, so that the low and the high run both find no file and
             // both report it as created.
             unlink(kFileName);
             return answer(rc, out);
         }},
        {"SafeDosQueryFHState",
         [](char *area, bool fSafe) {
             ULONG *pMode = reinterpret_cast<ULONG *>(area + 4000);
             APIRET rc = (fSafe ? SafeDosQueryFHState : DosQueryFHState)(HF_STDERR, pMode);
             return answer(rc, "mode=" + std::to_string(*pMode));
         }},
        {"SafeDosQueryHType",
         [](char *area, bool fSafe) {
             ULONG *pType = reinterpret_cast<ULONG *>(area + 8);
             ULONG *pAttr = reinterpret_cast<ULONG *>(area + 0xFFFC);
             // Host descriptors and file handles share their numbers here, so a descriptor from
             // open can be passed as an HFILE.
             int fd = open("/dev/null", O_RDONLY);
             APIRET rc = (fSafe ? SafeDosQueryHType : DosQueryHType)(HFILE(fd), pType, pAttr);
             close(fd);
             return answer(rc, "type=" + std::to_string(*pType) + " attr=" + std::to_string(*pAttr));
         }},
        {"SafeDosDupHandle",
         [](char *area, bool fSafe) {
             HFILE *phf = reinterpret_cast<HFILE *>(area + 16);
             *phf = DUP_NEW_HANDLE;
             APIRET rc = (fSafe ? SafeDosDupHandle : DosDupHandle)(HF_STDERR, phf);
             // The handle word is both input and output: DUP_NEW_HANDLE goes in, the duplicate
             // comes out. Only the fact that it is new is reported, since its number may differ
             // from run to run.
             bool fNew = rc == NO_ERROR && *phf != DUP_NEW_HANDLE && *phf > HF_STDERR;
             if (rc == NO_ERROR)
                 DosClose(*phf);
             return answer(rc, fNew ? "new handle" : "no new handle");
         }},
        {"SafeDosQueryCp",
         [](char *area, bool fSafe) {
             ULONG *aCP = reinterpret_cast<ULONG *>(area + 100);
             ULONG *pcCP = reinterpret_cast<ULONG *>(area + 200);
             // Four words are filled but the call is told of three, 12 bytes. A fourth word that
             // is left alone prints as 4008636142 (0xEEEEEEEE), so a copy that runs past the given
             // length shows up as a difference.
             memset(aCP, 0xEE, 16);
             APIRET rc = (fSafe ? SafeDosQueryCp : DosQueryCp)(3 * sizeof(ULONG), aCP, pcCP);
             std::string out = "bytes=" + std::to_string(*pcCP);
             for (int i = 0; i < 4; ++i)
                 out += " " + std::to_string(aCP[i]);
             return answer(rc, out);
         }},
        {"SafeDosQueryCtryInfo",
         [](char *area, bool fSafe) {
             COUNTRYCODE *pcc = reinterpret_cast<COUNTRYCODE *>(area + 300);
             COUNTRYINFO *pci = reinterpret_cast<COUNTRYINFO *>(area + 400);
             ULONG *pcb = reinterpret_cast<ULONG *>(area + 600);
             *pcc = COUNTRYCODE{0, 0};
             // Filled beforehand so that bytes the call does not write have the same value in the
             // low and the high run.
             memset(pci, 0xEE, sizeof(*pci));
             APIRET rc = (fSafe ? SafeDosQueryCtryInfo : DosQueryCtryInfo)(sizeof(*pci), pcc, pci, pcb);
             std::string out = "size=" + std::to_string(*pcb) + " country=" + std::to_string(pci->country) +
                               " cp=" + std::to_string(pci->codepage) + " date=" + pci->szDateSeparator;
             return answer(rc, out);
         }},
        {"SafeDosOpenL",
         [](char *area, bool fSafe) {
             strcpy(area + 0x8000, kFileName);
             HFILE *phf = reinterpret_cast<HFILE *>(area + 0x8100);
             ULONG *pAction = reinterpret_cast<ULONG *>(area + 0x8104);
             // The 64-bit size goes by value, between the pointers. If it arrives whole, the new
             // file is 0x12345 bytes long and the lseek below reports size=74565.
             APIRET rc = (fSafe ? SafeDosOpenL : DosOpenL)(area + 0x8000, phf, pAction, 0x12345LL, FILE_NORMAL,
                                                            OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                                                            OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr);
             std::string out = "action=" + std::to_string(*pAction);
             if (rc == NO_ERROR) {
                 out += " size=" + std::to_string(lseek(int(*phf), 0, SEEK_END));
                 DosClose(*phf);
             }
             unlink(kFileName);
             return answer(rc, out);
         }},
        {"SafeDosQueryNPHState",
         [](char *area, bool fSafe) {
             ULONG *pState = reinterpret_cast<ULONG *>(area + 44);
             // Standard error is no named pipe, so the expected answer is the error given after
             // the lambda, and there is no output to compare.
             return answer((fSafe ? SafeDosQueryNPHState : DosQueryNPHState)(HF_STDERR, pState));
         },
         ERROR_BAD_PIPE},
        {"SafeDosSetFilePtr",
         [](char *area, bool fSafe) {
             ULONG *pPos = reinterpret_cast<ULONG *>(area + 0xFFFC);
             int fd = scratchFile("0123456789");
             // Three bytes before the end of ten is position 7. The lseek that follows asks the
             // host for the position too, so the text shows that the descriptor moved and not just
             // that a number was returned.
             APIRET rc = (fSafe ? SafeDosSetFilePtr : DosSetFilePtr)(HFILE(fd), -3, FILE_END, pPos);
             std::string out = "pos=" + std::to_string(*pPos) + " host=" + std::to_string(lseek(fd, 0, SEEK_CUR));
             close(fd);
             unlink(kFileName);
             return answer(rc, out);
         }},
        {"SafeDosSetFilePtrL",
         [](char *area, bool fSafe) {
             LONGLONG *pPos = reinterpret_cast<LONGLONG *>(area + 72);
             int fd = scratchFile("0123456789");
             // The position is 10 after the write, so this gives 0x100000000 + 10 = 4294967306.
             // The result needs more than 32 bits, which shows whether both halves of the LONGLONG
             // come back.
             APIRET rc = (fSafe ? SafeDosSetFilePtrL : DosSetFilePtrL)(HFILE(fd), 0x100000000LL, FILE_CURRENT, pPos);
             std::string out = "pos=" + std::to_string(*pPos);
             close(fd);
             unlink(kFileName);
             return answer(rc, out);
         }},
        {"SafeDosCreatePipe",
         [](char *area, bool fSafe) {
             HFILE *phfRead = reinterpret_cast<HFILE *>(area + 80);
             HFILE *phfWrite = reinterpret_cast<HFILE *>(area + 0xFFFC);
             APIRET rc = (fSafe ? SafeDosCreatePipe : DosCreatePipe)(phfRead, phfWrite, 4096);
             // Without a pipe the two handle words hold nothing usable, so the case must stop
             // before it writes, reads or closes.
             if (rc != NO_ERROR)
                 return answer(rc);
             char got[4] = {};
             ULONG cb = 0;
             // Sending bytes through proves that each handle landed in its own word: with the two
             // swapped, nothing would come through. Three bytes fit the 4096-byte pipe, so one
             // thread can write and then read, and the fourth byte of got stays the terminator.
             DosWrite(*phfWrite, "abc", 3, &cb);
             DosRead(*phfRead, got, 3, &cb);
             DosClose(*phfRead);
             DosClose(*phfWrite);
             return answer(rc, std::string("through=") + got);
         }},
        {"SafeDosSetDateTime",
         [](char *area, bool fSafe) {
             DATETIME *pdt = reinterpret_cast<DATETIME *>(area + 0x2000);
             DosGetDateTime(pdt);
             // Kept to tell whether the call altered the caller's record, which is input only.
             DATETIME before = *pdt;
             APIRET rc = (fSafe ? SafeDosSetDateTime : DosSetDateTime)(pdt);
             return answer(rc, memcmp(&before, pdt, sizeof(before)) == 0 ? "record kept" : "record changed");
         }},
        {"SafeDosEnumAttribute by path",
         [](char *area, bool fSafe) {
             close(scratchFile("x"));
             strcpy(area + 0x3000, kFileName);
             ULONG *pCount = reinterpret_cast<ULONG *>(area + 0x3100);
             char *buf = area + 0x4000;
             *pCount = 0xFFFFFFFF;
             // The first byte of the buffer is reported below; if the call does not write it, it
             // reads 238 (0xEE) in either area.
             memset(buf, 0xEE, 64);
             APIRET rc = (fSafe ? SafeDosEnumAttribute : DosEnumAttribute)(ENUMEA_REFTYPE_PATH, area + 0x3000, 1, buf,
                                                                            64, pCount, ENUMEA_LEVEL_NO_VALUE);
             unlink(kFileName);
             return answer(rc, "count=" + std::to_string(*pCount) + " buf=" + std::to_string(UCHAR(buf[0])));
         }},
        {"SafeDosEnumAttribute by handle",
         [](char *area, bool fSafe) {
             // For this reference type the pointer leads to a four-byte handle, not to a name, so
             // the wrapper has to go by the type to know what it is given. Here the handle ends
             // exactly at the 64 KB mark.
             HFILE *phf = reinterpret_cast<HFILE *>(area + 0xFFFC);
             ULONG *pCount = reinterpret_cast<ULONG *>(area + 0x3100);
             *phf = HF_STDERR;
             *pCount = 5;
             APIRET rc = (fSafe ? SafeDosEnumAttribute : DosEnumAttribute)(ENUMEA_REFTYPE_FHANDLE, phf, 1, area + 0x4000,
                                                                            0x1000, pCount, ENUMEA_LEVEL_NO_VALUE);
             return answer(rc, "count=" + std::to_string(*pCount));
         }},
        {"SafeDosWaitNPipe",
         [](char *area, bool fSafe) {
             strcpy(area + 0x5000, "\\PIPE\\nobody");
             return answer((fSafe ? SafeDosWaitNPipe : DosWaitNPipe)(area + 0x5000, 0));
         },
         ERROR_FILE_NOT_FOUND},
        {"SafeDosForceDelete",
         [](char *area, bool fSafe) {
             close(scratchFile("doomed"));
             strcpy(area + 0x6000, kFileName);
             APIRET rc = (fSafe ? SafeDosForceDelete : DosForceDelete)(area + 0x6000);
             std::string out = access(kFileName, F_OK) != 0 ? "gone" : "still there";
             // Clears up after a refused call, which leaves the file in place; after a successful
             // delete it simply fails.
             unlink(kFileName);
             return answer(rc, out);
         }},
    };
}

TEST(SafeDos, SameAnswerForLowAndHighArguments)
{
    // One low and one high area serve all cases in turn, so a case must set every input it relies
    // on and cannot expect fresh memory.
    char *low = allocArea(false);
    char *high = allocArea(true);
    for (const WrapperCase &c : cases()) {
        SCOPED_TRACE(c.name);
        std::string fromLow = c.run(low, true);
        // rfind with position 0 tests for a prefix: the low answer must be a success, whatever
        // output follows. Without this check, two equal failures would pass as the same answer.
        if (c.rcLow == NO_ERROR)
            EXPECT_EQ(fromLow.rfind("rc=0 ", 0), 0u) << fromLow;
        else
            EXPECT_EQ(fromLow, answer(c.rcLow));
        EXPECT_EQ(c.run(high, true), fromLow);
        // The plain call refuses the same high arguments: the setting is on.
        EXPECT_EQ(c.run(high, false), answer(ERROR_INVALID_ADDRESS));
    }
}

// The expected value is whatever the plain call answers, not a fixed code. A wrapper must
// therefore hand a null on as null, neither reading through it nor putting a buffer of its own in
// its place.
TEST(SafeDos, NullPointersPassThrough)
{
    ULONG ulType = 0;
    EXPECT_EQ(SafeDosQueryHType(HF_STDERR, &ulType, nullptr), DosQueryHType(HF_STDERR, &ulType, nullptr));
    EXPECT_EQ(SafeDosQueryFHState(HF_STDERR, nullptr), DosQueryFHState(HF_STDERR, nullptr));
    EXPECT_EQ(SafeDosOpen(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr),
              DosOpen(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(SafeDosSetFilePtr(HF_STDERR, 0, FILE_CURRENT, nullptr),
              DosSetFilePtr(HF_STDERR, 0, FILE_CURRENT, nullptr));
    EXPECT_EQ(SafeDosCreatePipe(nullptr, nullptr, 0), DosCreatePipe(nullptr, nullptr, 0));
    EXPECT_EQ(SafeDosSetDateTime(nullptr), DosSetDateTime(nullptr));
    EXPECT_EQ(SafeDosForceDelete(nullptr), DosForceDelete(nullptr));
}

// With the low memory used up, a high file name cannot be copied: the
// wrapper answers ERROR_NOT_ENOUGH_MEMORY and the system is not called.
TEST(SafeDos, OpenWithoutLowMemoryOpensNothing)
{
    char *high = allocArea(true);
    strcpy(high, kFileName);
    // The low heap exists before the memory runs out: its exhaustion is the
    // case here, not a heap that cannot be made (which panics).
    _std_free(_lmalloc(16));
    std::vector<PVOID> hogs;
    // Largest blocks first, 16 MB, then 1 MB, then 64 KB, each size until it is refused: the big
    // ones take most of the space quickly and the small ones fill the gaps left over.
    for (ULONG cb : {0x1000000UL, 0x100000UL, 0x10000UL}) {
        PVOID pv;
        while (DosAllocMem(&pv, cb, PAG_COMMIT | PAG_READ | PAG_WRITE) == NO_ERROR)
            hogs.push_back(pv);
    }
    std::vector<void *> blocks;
    // The low heap may still have room in memory it already holds. Halving the request from 64 KB
    // down to 16 bytes uses that up as well, so that not even a short file name finds a place.
    for (size_t cb = 0x10000; cb >= 16; cb /= 2)
        while (void *p = _lmalloc(cb))
            blocks.push_back(p);
    HFILE hf = 0;
    ULONG ulAction = 0;
    EXPECT_EQ(SafeDosOpen(high, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
              ERROR_NOT_ENOUGH_MEMORY);
    // Everything is given back before the second open, which needs low memory for its copy of the
    // name.
    for (void *p : blocks)
        _std_free(p);
    for (PVOID pv : hogs)
        DosFreeMem(pv);
    EXPECT_NE(access(kFileName, F_OK), 0) << "the file was created";
    // The same arguments succeed once memory is back, so the earlier refusal was for want of
    // memory alone. With only CREATE_IF_NEW given, this open would fail if the first had left a
    // file behind.
    EXPECT_EQ(SafeDosOpen(high, &hf, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW,
                          OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    EXPECT_EQ(ulAction, ULONG(FILE_CREATED));
    DosClose(hf);
}

}  // namespace
