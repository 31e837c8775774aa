// read and write in this process: the text mode over files, pipes and
// handles whose operations the test scripts, _crlf, eof, and device
// transfers from buffers above the 512 MB line.
#include <gtest/gtest.h>
#include <os2.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "corvx0_files.h"
#include "file_support.h"

namespace {

using filetest::fileBytes;

// Writes the bytes with DosWrite, so no text translation touches them, and rewinds. The OS/2
// handle doubles as the library's descriptor: callers pass int(h) to the libc_ functions.
HFILE fileWith(const char *name, const std::string &bytes)
{
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    EXPECT_EQ(DosOpen(name, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                      OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR);
    EXPECT_EQ(DosWrite(h, bytes.data(), bytes.size(), &cb), NO_ERROR);
    ULONG ulPos;
    DosSetFilePtr(h, 0, FILE_BEGIN, &ulPos);
    return h;
}

// Everything is written before anyone reads, so the bytes must fit the 4096-byte pipe. The write
// end is closed here; otherwise a read past the last byte would wait instead of reporting end of
// file.
HFILE pipeWith(const std::string &bytes)
{
    HFILE hRead = 0, hWrite = 0;
    ULONG cb = 0;
    EXPECT_EQ(DosCreatePipe(&hRead, &hWrite, 4096), NO_ERROR);
    EXPECT_EQ(DosWrite(hWrite, bytes.data(), bytes.size(), &cb), NO_ERROR);
    DosClose(hWrite);
    return hRead;
}


// Reads to the end in requests of cbChunk bytes; the pieces read.
std::vector<std::string> readPieces(int fh, size_t cbChunk)
{
    // Each piece is what one libc_read returned, so the split shows where a CR was held back.
    // cbChunk must not exceed the 64 bytes of buf; the 40 rounds bound the loop if no end comes.
    std::vector<std::string> pieces;
    char buf[64];
    for (int i = 0; i < 40; i++) {
        int cb = libc_read(fh, buf, cbChunk);
        EXPECT_GE(cb, 0);
        if (cb <= 0)
            break;
        pieces.emplace_back(buf, size_t(cb));
    }
    return pieces;
}

TEST(TextRead, TranslatesOverFilesAndPipes)
{
    using Pieces = std::vector<std::string>;
    // With requests of 2, "a\r\nb" gives "a" first: the CR at the end of the request is held until
    // the next byte shows whether an LF follows; then come "\n" and "b". A CR without an LF stays
    // data, even as the last byte. Ctrl-Z (0x1A) is dropped as the last byte of a file, but is
    // data in the middle or on a pipe.
    struct Case {
        std::string bytes;
        size_t cbChunk;
        Pieces pieces;
        Pieces piecesOfPipe;   // where a pipe differs from a file
    } cases[] = {
        {"a\r\nb", 2, {"a", "\n", "b"}, {}},
        {"a\r\nb", 8, {"a\nb"}, {}},
        {"a\rb", 8, {"a\rb"}, {}},
        {"a\rb", 2, {"a", "\rb"}, {}},
        {"a\r", 2, {"a", "\r"}, {}},
        {"\r", 1, {"\r"}, {}},
        {"\r\n\r\n", 1, {"\n", "\n"}, {}},
        {"ab\x1a", 8, {"ab"}, {"ab\x1a"}},
        {"a\x1a" "b", 8, {"a\x1a" "b"}, {}},
        {"\x1a", 8, {}, {"\x1a"}},
    };
    for (const Case &c : cases) {
        for (bool fPipe : {false, true}) {
            HFILE h = fPipe ? pipeWith(c.bytes) : fileWith("text.txt", c.bytes);
            // An empty piecesOfPipe means the same pieces as the file, so the table can't express
            // a pipe that yields none where the file yields some.
            const Pieces &expected = fPipe && !c.piecesOfPipe.empty() ? c.piecesOfPipe : c.pieces;
            EXPECT_EQ(readPieces(int(h), c.cbChunk), expected) << (fPipe ? "pipe " : "file ") << c.bytes;
            if (!fPipe && c.bytes.back() == '\x1a')
                EXPECT_EQ(libc_eof(int(h)), 1);
            EXPECT_EQ(libc_close(int(h)), 0);
        }
    }
}

TEST(TextRead, ZeroBytesKeepTheLookAheadAndBinaryModeTranslatesNothing)
{
    HFILE h = fileWith("look.txt", "a\r\nb");
    char buf[8];
    // The request takes in "a\r" but returns one byte, as the CR can't be settled yet and moves to
    // iLookAhead. A zero-byte read must leave it there, or the LF read next would lose its
    // partner.
    ASSERT_EQ(libc_read(int(h), buf, 2), 1);
    LibcFH *pFH = __libc_FH(int(h));
    EXPECT_EQ(pFH->iLookAhead, '\r');
    EXPECT_EQ(libc_read(int(h), buf, 0), 0);
    EXPECT_EQ(pFH->iLookAhead, '\r');
    ASSERT_EQ(libc_read(int(h), buf, 1), 1);
    EXPECT_EQ(buf[0], '\n');
    EXPECT_TRUE(pFH->fFlags & libc::kCRLF_TRANSLATED);
    EXPECT_EQ(libc_close(int(h)), 0);

    // _fmode_bin is set just until __libc_FH has returned the handle's record. The reading comes
    // after the reset and is still binary, so the mode stays with the handle; CR LF and the last
    // Ctrl-Z come through unchanged.
    _fmode_bin = 1;
    h = fileWith("binary.txt", "a\r\nb\x1a");
    ASSERT_NE(__libc_FH(int(h)), nullptr);
    _fmode_bin = 0;
    EXPECT_EQ(readPieces(int(h), 8), std::vector<std::string>{"a\r\nb\x1a"});
    EXPECT_EQ(libc_close(int(h)), 0);
}

// A handle whose reads and writes the test scripts.
std::deque<std::string> gReads;      // "" = EAGAIN
std::string gWritten;
size_t gcbAccept;                    // bytes the next write takes
HFILE ghBacking;                     // when set, writes go to this file

// Plays gReads from the front: an empty queue is end of file, an empty string is EAGAIN, returned
// negated. What the caller has no room for goes back to the front, so "\nz" read one byte at a
// time gives "\n", then "z".
int scriptedRead(LibcFH *, int, void *pv, size_t cb, size_t *pcb)
{
    *pcb = 0;
    if (gReads.empty())
        return 0;
    std::string s = gReads.front();
    gReads.pop_front();
    if (s.empty())
        return -libc::kEAGAIN;
    *pcb = std::min(cb, s.size());
    memcpy(pv, s.data(), *pcb);
    if (*pcb < s.size())
        gReads.push_front(s.substr(*pcb));
    return 0;
}

// Takes at most gcbAccept bytes and records them in gWritten. With ghBacking set they also go into
// the real file and the handle drops its scripted operations, so a test must install them again
// for another scripted write.
int scriptedWrite(LibcFH *pFH, int fh, const void *pv, size_t cb, size_t *pcb)
{
    *pcb = std::min(cb, gcbAccept);
    gWritten.append(static_cast<const char *>(pv), *pcb);
    if (ghBacking) {
        // A plain file that took part of the chunk: the seek and size
        // calls that follow see it as one.
        ULONG cbDone = 0;
        DosWrite(ghBacking, pv, *pcb, &cbDone);
        pFH->pOps = nullptr;
    }
    return 0;
}

const LibcFHOps kScripted = {0, nullptr, scriptedRead, scriptedWrite, {}};

int scriptedHandle(unsigned fKind)
{
    LibcFH *pFH = nullptr;
    int fh = -1;
    EXPECT_EQ(__libc_FHAllocate(-1, fKind | libc::kO_RDWR | libc::kO_TEXT, 32, &kScripted, &pFH, &fh), 0);
    return fh;
}

TEST(TextRead, ACrBeforeEagainWaitsAsLookAhead)
{
    int fh = scriptedHandle(libc::kF_PIPE);
    // The read gets the CR, needs the next byte to decide and meets EAGAIN. With no finished byte
    // to return it reports the error, but the CR has already left the device and must survive in
    // iLookAhead.
    gReads = {"\r", ""};
    char buf[8];
    libc::err() = 0;
    EXPECT_EQ(libc_read(fh, buf, 1), -1);
    EXPECT_EQ(libc::err(), libc::kEAGAIN);
    EXPECT_EQ(__libc_FH(fh)->iLookAhead, '\r');
    // The look-ahead byte is data when the next read would block.
    gReads = {""};
    EXPECT_EQ(libc_read(fh, buf, 4), 1);
    EXPECT_EQ(buf[0], '\r');
    EXPECT_EQ(__libc_FH(fh)->iLookAhead, -1);
    gReads = {"\r", "\nz"};
    ASSERT_EQ(libc_read(fh, buf, 1), 1);
    EXPECT_EQ(buf[0], '\n');
    EXPECT_EQ(libc_close(fh), 0);
}

TEST(TextWrite, LfBecomesCrLf)
{
    HFILE h = fileWith("write.txt", "");
    EXPECT_EQ(libc_write(int(h), "x\n", 2), 2);
    // 429 of the 3000 bytes become LF (0, 7, up to 2996), so this write puts 3429 bytes in the
    // file. The result counts the caller's bytes and stays 3000.
    std::string big(3000, 'y');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = '\n';
    EXPECT_EQ(libc_write(int(h), big.data(), big.size()), int(big.size()));
    EXPECT_EQ(libc_write(int(h), "", 0), 0);
    EXPECT_EQ(libc_close(int(h)), 0);
    std::string expected = "x\r\n";
    for (char c : big)
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string got = fileBytes("write.txt");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST(TextWrite, APartialChunkCountsTheCallersBytes)
{
    // A pipe-like handle that took "ab\r" of "ab\r\ncd": two bytes consumed,
    // CR pending; the next write that begins with LF writes the LF alone.
    int fh = scriptedHandle(libc::kF_PIPE);
    gWritten.clear();
    gcbAccept = 3;
    EXPECT_EQ(libc_write(fh, "ab\ncd", 5), 2);
    EXPECT_EQ(gWritten, "ab\r");
    EXPECT_TRUE(__libc_FH(fh)->fFlags & libc::kCR_PENDING);
    gcbAccept = 100;
    // The LF counts as the caller's byte although its CR went out with the write before: 3
    // returned, 3 written.
    EXPECT_EQ(libc_write(fh, "\ncd", 3), 3);
    EXPECT_EQ(gWritten, "ab\r\ncd");
    EXPECT_FALSE(__libc_FH(fh)->fFlags & libc::kCR_PENDING);
    // Cut in the middle of plain bytes: nothing pending.
    gcbAccept = 2;
    EXPECT_EQ(libc_write(fh, "pq\nr", 4), 2);
    EXPECT_FALSE(__libc_FH(fh)->fFlags & libc::kCR_PENDING);
    // A handle that takes nothing: ENOSPC when blocking.
    gcbAccept = 0;
    libc::err() = 0;
    EXPECT_EQ(libc_write(fh, "zz", 2), -1);
    EXPECT_EQ(libc::err(), libc::kENOSPC);
    EXPECT_EQ(libc_close(fh), 0);
}

TEST(TextWrite, APartialChunkOnAFileLeavesNoLoneCrAndKeepsTheTail)
{
    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "ab"},                    // at the end: cut there
        {"0123456789", "ab\r3456789"}, // in the middle: the tail stays
    };
    for (const Case &c : cases) {
        HFILE h = fileWith("partial.txt", c.before);
        LibcFH *pFH = __libc_FH(int(h));
        ASSERT_NE(pFH, nullptr);
        // The scripted write puts "ab\r" into the real file. At the end of a file the lone CR is
        // cut off, leaving "ab". In the middle a cut would lose "3456789", so the CR stays as byte
        // 2 and the position steps back onto it, where a following write replaces it.
        pFH->pOps = &kScripted;
        ghBacking = h;
        gcbAccept = 3;
        EXPECT_EQ(libc_write(int(h), "ab\ncd", 5), 2);
        ghBacking = 0;
        EXPECT_FALSE(pFH->fFlags & libc::kCR_PENDING);
        ULONG ulPos = 0;
        DosSetFilePtr(h, 0, FILE_CURRENT, &ulPos);
        EXPECT_EQ(ulPos, 2u);
        EXPECT_EQ(libc_close(int(h)), 0);
        EXPECT_EQ(fileBytes("partial.txt"), c.after);
    }
}

TEST(TextWrite, AppendWritesAtTheEnd)
{
    HFILE h = fileWith("append.txt", "start");
    LibcFH *pFH = __libc_FH(int(h));
    pFH->fFlags |= libc::kO_APPEND;
    // fileWith left the position at 0, so even this first write shows that kO_APPEND moves to the
    // end.
    EXPECT_EQ(libc_write(int(h), "+", 1), 1);
    ULONG ulPos;
    DosSetFilePtr(h, 0, FILE_BEGIN, &ulPos);
    EXPECT_EQ(libc_write(int(h), "-", 1), 1);
    EXPECT_EQ(libc_close(int(h)), 0);
    EXPECT_EQ(fileBytes("append.txt"), "start+-");
}

TEST(Crlf, RemovesCrBeforeLfInPlace)
{
    // A CR goes when an LF follows directly, so "\r\r\n" keeps its first CR. A CR as the last byte
    // can't be judged: it is left out of the new length, and the result 1 tells the caller so.
    struct Case {
        std::string in, out;
        int rc;
    } cases[] = {
        {"", "", 0}, {"abc", "abc", 0}, {"a\r\nb", "a\nb", 0}, {"\r\r\n", "\r\n", 0},
        {"a\rb", "a\rb", 0}, {"ab\r", "ab", 1}, {"\r\n\r", "\n", 1}, {"\r", "", 1},
    };
    for (const Case &c : cases) {
        std::string buf = c.in;
        size_t cbNew = 99;
        EXPECT_EQ(_crlf(buf.data(), buf.size(), &cbNew), c.rc) << c.in;
        EXPECT_EQ(buf.substr(0, cbNew), c.out) << c.in;
    }
}

TEST(RawTransfer, WrongDirectionIsBadDescriptor)
{
    HFILE hRead = 0, hWrite = 0;
    ASSERT_EQ(DosCreatePipe(&hRead, &hWrite, 4096), NO_ERROR);
    char c = 'x';
    // Cleared before each failing call, so that an EBADF left by an earlier check can't pass for a
    // new one.
    libc::err() = 0;
    EXPECT_EQ(libc_write(int(hRead), &c, 1), -1);
    EXPECT_EQ(libc::err(), libc::kEBADF);
    libc::err() = 0;
    EXPECT_EQ(libc_read(int(hWrite), &c, 1), -1);
    EXPECT_EQ(libc::err(), libc::kEBADF);
    // End of file once the writer is gone.
    EXPECT_EQ(libc_close(int(hWrite)), 0);
    EXPECT_EQ(libc_read(int(hRead), &c, 1), 0);
    EXPECT_EQ(libc_close(int(hRead)), 0);
    libc::err() = 0;
    EXPECT_EQ(libc_read(int(hRead), &c, 1), -1);
    EXPECT_EQ(libc::err(), libc::kEBADF);
}

TEST(RawTransfer, DevicesTakeBuffersAboveTheLine)
{
    PVOID pv = nullptr;
    ASSERT_EQ(DosAllocMem(&pv, 1 << 20, PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_ANY), NO_ERROR);
    // OBJ_ANY permits memory above 512 MB but doesn't promise it; a low buffer would prove nothing
    // here.
    ASSERT_GE(uintptr_t(pv), 0x20000000u);
    // The platform refuses high buffers: the handle and action are low.
    static HFILE h = 0;
    static ULONG ulAction = 0;
    ASSERT_EQ(DosOpen("\\DEV\\NUL", &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
              NO_ERROR);
    memset(pv, 'q', 1 << 20);
    for (size_t cb : {size_t(16), size_t(256), size_t(257), size_t(1 << 20)})
        EXPECT_EQ(libc_write(int(h), pv, cb), int(cb)) << cb;
    // NUL gives end of file at once, and the last byte asked for, at 999, must still hold the 'q'
    // of the memset.
    EXPECT_EQ(libc_read(int(h), pv, 1000), 0);
    EXPECT_EQ(static_cast<char *>(pv)[999], 'q');
    EXPECT_EQ(libc_close(int(h)), 0);
    DosFreeMem(pv);
}

}  // namespace
