// The 16-bit entries through the call gate: tiling, argument frames, far
// pointers and their refusal, the keyboard and screen over a pseudo
// terminal, and process flags between real processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entries16_calls.h"
#include "os2test.h"

using namespace os2test;

namespace {

// An argument block: the byte count, then the arguments pushed first to
// last from the highest address down.
class Frame {
public:
    Frame &word(USHORT w) { return push(&w, 2); }
    Frame &far(PTR16 p) { return push(&p, 4); }
    // The count covers the arguments only, not its own four bytes: four words give cb = 8 in a
    // block of 12. The frame itself is unchanged by the call.
    ULONG call(PTR16 fp)
    {
        std::vector<unsigned char> block(4 + args_.size());
        ULONG cb = ULONG(args_.size());
        memcpy(block.data(), &cb, 4);
        memcpy(block.data() + 4, args_.data(), args_.size());
        return os2CallFar16(block.data(), fp);
    }

private:
    Frame &push(const void *p, size_t n)
    {
        // Each argument goes in front of the earlier ones, so the last one pushed ends up at the
        // lowest address: word(1).word(2) gives the bytes 02 00 01 00. The value is copied, so
        // pointers to parameters are fine here.
        args_.insert(args_.begin(), static_cast<const unsigned char *>(p), static_cast<const unsigned char *>(p) + n);
        return *this;
    }
    std::vector<unsigned char> args_;
};

// Memory below the 512 MB line for the records 16-bit calls point at.
template <typename T>
T *lowRecord()
{
    // Without OBJ_ANY the memory has to come from the low, tiled range. A full 64 KB is taken
    // whatever the size of T, so that a test can also place a record at the very end of it.
    PVOID p = nullptr;
    // EXPECT and not ASSERT, since gtest's fatal checks work only in functions that return void.
    EXPECT_EQ(DosAllocMem(&p, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_LT(uintptr_t(p), 0x20000000u);
    memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

ULONG flagProcess(PID pid, USHORT scope, USHORT flag, USHORT arg)
{
    // Arguments are pushed in the order of the call's parameters. All four are words, so the
    // process id is cut to 16 bits.
    return Frame().word(USHORT(pid)).word(scope).word(flag).word(arg).call(entry16("DOSCALLS", ORD_DOSCALLS_DosFlagProcess));
}

// A pseudo terminal as this process's standard input.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming this process's controlling one. The other side
        // can be opened only after grantpt and unlockpt.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        // The real standard input must be duplicated before dup2 replaces descriptor 0, or the
        // destructor could not bring it back.
        saved_ = dup(0);
        dup2(slave, 0);
        // Descriptor 0 now keeps this side of the terminal open.
        close(slave);
    }
    ~PseudoTerminal()
    {
        // Standard input is put back before the master closes, so descriptor 0 never refers to a
        // terminal that has been hung up.
        dup2(saved_, 0);
        close(saved_);
        close(master_);
    }
    // What is written to the master arrives as input on descriptor 0. An empty string writes
    // nothing and passes. A failed check leaves only this method, not the calling test.
    void type(const char *keys) { ASSERT_EQ(write(master_, keys, strlen(keys)), ssize_t(strlen(keys))); }
    void resize(unsigned short cols, unsigned short rows)
    {
        // The structure takes rows first, the reverse of this method's parameters.
        struct winsize ws = {rows, cols, 0, 0};
        ioctl(master_, TIOCSWINSZ, &ws);
    }

private:
    int master_, saved_;
};

}  // namespace

TEST(Entries16, TilingMapsLowAddressesBothWays)
{
    struct Case {
        uintptr_t flat;
        ULONG far;
    } cases[] = {
        {0x00010000, 0x000F0000},
        {0x07FE0000, 0x3FF70000},
        {0x07FF1234, 0x3FFF1234},
        {0x1FFFFFFF, 0xFFFFFFFF},
    };
    // The selector is the upper half of the address times 8 plus 7, and the offset is the lower
    // half: 0x07FF1234 gives 0x7FF * 8 + 7 = 0x3FFF and offset 0x1234. The last row uses the
    // highest selector, 0xFFFF, which is why tiling ends at 512 MB.
    for (const Case &c : cases) {
        EXPECT_EQ(DosFlatToSel(reinterpret_cast<PVOID>(c.flat)), c.far) << std::hex << c.flat;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(DosSelToFlat(c.far)), c.flat) << std::hex << c.far;
    }
    // Above the line there is no tiled alias.
    EXPECT_EQ(DosFlatToSel(reinterpret_cast<PVOID>(0x20000000)), ULONG(OS2_FAR16_REFUSED));
    // 0x3000 * 8 + 7 = 0x18007 does not fit in 16 bits. Cut to 0x8007 it would point at
    // 0x10001234, some other memory, so the address must be refused.
    EXPECT_EQ(DosFlatToSel(reinterpret_cast<PVOID>(0x30001234)), ULONG(OS2_FAR16_REFUSED));
    // The information segments are where their selectors say.
    EXPECT_EQ(DosSelToFlat(ULONG(uintptr_t(Dos16LocalInfo)) << 16), static_cast<PVOID>(os2LocalInfo()));
}

TEST(Entries16, GateReadsArgumentsAndWritesThroughFarPointers)
{
    PseudoTerminal tty;
    // An unusual size, so that the values read back must come from this terminal and not from a
    // default such as 80 by 25.
    tty.resize(132, 43);
    auto *mode = lowRecord<VIOMODEINFO>();
    // The size field is input: it tells the call how much of the record it may fill.
    mode->cb = sizeof(VIOMODEINFO);
    PTR16 viogetmode = entry16("VIOCALLS", ORD_VIOCALLS_VioGetMode);
    ASSERT_EQ(Frame().far(DosFlatToSel(mode)).word(0).call(viogetmode), NO_ERROR);
    EXPECT_EQ(mode->col, 132);
    EXPECT_EQ(mode->row, 43);
    EXPECT_EQ(mode->cb, sizeof(VIOMODEINFO));

    // A short record is filled as far as its size says.
    memset(mode, 0xAA, sizeof(*mode));
    // Eight bytes end just after row, so hres must keep the 0xAA filling.
    mode->cb = 8;
    ASSERT_EQ(Frame().far(DosFlatToSel(mode)).word(0).call(viogetmode), NO_ERROR);
    EXPECT_EQ(mode->row, 43);
    EXPECT_EQ(mode->hres, 0xAAAA);
    EXPECT_EQ(Frame().far(DosFlatToSel(mode)).word(1).call(viogetmode), ULONG(ERROR_VIO_INVALID_HANDLE));

    // Keyboard status: ASCII mode with echo until set otherwise.
    PTR16 getStatus = entry16("KBDCALLS", ORD_KBDCALLS_KbdGetStatus);
    PTR16 setStatus = entry16("KBDCALLS", ORD_KBDCALLS_KbdSetStatus);
    auto *info = lowRecord<KBDINFO>();
    info->cb = sizeof(KBDINFO);
    ASSERT_EQ(Frame().far(DosFlatToSel(info)).word(0).call(getStatus), NO_ERROR);
    EXPECT_EQ(info->fsMask, KEYBOARD_ASCII_MODE | KEYBOARD_ECHO_ON);
    // Clears the low seven bits and sets only binary mode, giving neither echo bit. The status
    // read back below still has echo on, so a set without an echo bit leaves echo as it was.
    info->fsMask = USHORT((info->fsMask & ~0x7F) | KEYBOARD_BINARY_MODE);
    ASSERT_EQ(Frame().far(DosFlatToSel(info)).word(0).call(setStatus), NO_ERROR);
    // Cleared so that the next check sees what the call wrote and not the value left from the set.
    info->fsMask = 0;
    ASSERT_EQ(Frame().far(DosFlatToSel(info)).word(0).call(getStatus), NO_ERROR);
    EXPECT_EQ(info->fsMask & 0x7F, KEYBOARD_BINARY_MODE | KEYBOARD_ECHO_ON);
    info->fsMask = KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE;
    EXPECT_EQ(Frame().far(DosFlatToSel(info)).word(0).call(setStatus), ULONG(ERROR_INVALID_PARAMETER));
    // The terminal takes the mode at once: keys typed between reads are raw too.
    struct termios t;
    ASSERT_EQ(tcgetattr(0, &t), 0);
    // ICANON off delivers keys without Enter, and ISIG off lets Ctrl-C through as byte 3. The
    // terminal's own ECHO is off although the keyboard status reports echo on.
    EXPECT_EQ(t.c_lflag & (ICANON | ISIG | ECHO), 0u);

    // Keys in binary mode: plain ones (Ctrl-C among them), extended ones
    // from escape sequences, a lone Escape, and none at all without waiting.
    PTR16 charIn = entry16("KBDCALLS", ORD_KBDCALLS_KbdCharIn);
    auto *key = lowRecord<KBDKEYINFO>();
    struct Key {
        const char *typed;
        UCHAR ch, scan;
        bool extended;
    } keys[] = {
        {"q", 'q', 0, false},
        {"\x03", 0x03, 0, false},
        {"\x1b[A", 0xE0, 0x48, true},
        {"\x1b[6~", 0xE0, 0x51, true},
        {"\x1bOP", 0x00, 0x3B, true},
        {"\x1b[24~", 0x00, 0x86, true},
        {"\x1b", 0x1B, 0x01, false},
        {"\x1bx", 0x1B, 0x01, false},  // no sequence: Escape, then
        {"", 'x', 0, false},            // the key that followed it
    };
    // The rows depend on their order, as unread keys stay queued. The Escape followed by x returns
    // only the Escape, and the next row types nothing and reads that x.
    for (const Key &k : keys) {
        tty.type(k.typed);
        ASSERT_EQ(Frame().far(DosFlatToSel(key)).word(IO_WAIT).word(0).call(charIn), NO_ERROR);
        EXPECT_EQ(key->chChar, k.ch) << k.typed + 1;
        // The scan code is compared only for extended keys and Escape; the 0 in the other rows is
        // not checked.
        if (k.extended || k.ch == 0x1B)
            EXPECT_EQ(key->chScan, k.scan) << k.typed + 1;
        EXPECT_EQ(key->fbStatus & (KBDTRF_FINAL_CHAR_IN | KBDTRF_EXTENDED_CODE),
                  KBDTRF_FINAL_CHAR_IN | (k.extended ? KBDTRF_EXTENDED_CODE : 0))
            << k.typed + 1;
    }
    // All the typed keys have been read by now. The call still succeeds, and only the missing
    // final-character bit shows that there was no key.
    ASSERT_EQ(Frame().far(DosFlatToSel(key)).word(IO_NOWAIT).word(0).call(charIn), NO_ERROR);
    EXPECT_EQ(key->fbStatus & KBDTRF_FINAL_CHAR_IN, 0);
    EXPECT_EQ(Frame().far(DosFlatToSel(key)).word(2).word(0).call(charIn), ULONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Frame().far(DosFlatToSel(key)).word(IO_NOWAIT).word(1).call(charIn), ULONG(ERROR_KBD_INVALID_HANDLE));

    // Back to ASCII mode without echo: line mode with its signal keys.
    info->fsMask = KEYBOARD_ASCII_MODE | KEYBOARD_ECHO_OFF;
    ASSERT_EQ(Frame().far(DosFlatToSel(info)).word(0).call(setStatus), NO_ERROR);
    ASSERT_EQ(tcgetattr(0, &t), 0);
    // Line mode and signal keys are back, while ECHO stays off as requested.
    EXPECT_EQ(t.c_lflag & (ICANON | ISIG | ECHO), tcflag_t(ICANON | ISIG));
}

TEST(Entries16, GateRefusesWhatIsNoTiledRecordOrNoEntry)
{
    PTR16 viogetmode = entry16("VIOCALLS", ORD_VIOCALLS_VioGetMode);
    // A record above the line: DosFlatToSel has no alias, the entry refuses it.
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocMem(&p, 0x10000, PAG_COMMIT | PAG_READ | PAG_WRITE | OBJ_ANY), NO_ERROR);
    auto *high = static_cast<VIOMODEINFO *>(p);
    // The test depends on OBJ_ANY giving memory above the line; below it the record would be
    // accepted and nothing would be proved.
    ASSERT_GE(uintptr_t(high), 0x20000000u);
    memset(high, 0, sizeof(*high));
    // A valid size leaves the address as the only reason to refuse.
    high->cb = sizeof(VIOMODEINFO);
    EXPECT_EQ(Frame().far(DosFlatToSel(high)).word(0).call(viogetmode), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(high->col, 0) << "nothing was written";
    DosFreeMem(high);

    // A record that would run past its 64 KB segment.
    auto *low = lowRecord<VIOMODEINFO>();
    // The record starts at offset 0xFFF6. Its size field is inside the segment, but the rest would
    // need more than the ten bytes left.
    auto *edge = reinterpret_cast<VIOMODEINFO *>(reinterpret_cast<char *>(low) + 0x10000 - 10);
    edge->cb = sizeof(VIOMODEINFO);
    EXPECT_EQ(Frame().far(DosFlatToSel(edge)).word(0).call(viogetmode), ULONG(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(Frame().far(0).word(0).call(viogetmode), ULONG(ERROR_INVALID_ADDRESS));

    // Far addresses that are no entries, and short frames.
    EXPECT_EQ(Frame().word(0).call(0x12345678), ULONG(ERROR_INVALID_ADDRESS));
    // A properly tiled address is not enough: this one points at data, not at a registered entry.
    EXPECT_EQ(Frame().word(0).call(DosFlatToSel(low)), ULONG(ERROR_INVALID_ADDRESS));
    struct Entry {
        const char *module;
        ULONG ordinal;
    } entries[] = {{"DOSCALLS", 14}, {"DOSCALLS", 15}, {"KBDCALLS", 4}, {"KBDCALLS", 10}, {"KBDCALLS", 11}, {"VIOCALLS", 21}};
    // The frame holds a single word, two bytes, which is less than each of these entries takes, so
    // the byte count alone gets it refused.
    for (const Entry &e : entries)
        EXPECT_EQ(Frame().word(0).call(entry16(e.module, e.ordinal)), ULONG(ERROR_INVALID_PARAMETER)) << e.module << e.ordinal;
    EXPECT_EQ(os2CallFar16(nullptr, viogetmode), ULONG(ERROR_INVALID_PARAMETER));
}

TEST(Entries16, FlagReachesTheHandlerOnThreadOneOfAnotherProcess)
{
    StdinHold hold;
    StdoutCapture cap;
    RESULTCODES rc{};
    char fail[64] = "";
    ASSERT_EQ(DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, "e16_flag\0accept\0\0", nullptr, &rc,
                         program("e16_flag").c_str()),
              NO_ERROR)
        << fail;
    // For an asynchronous start codeTerminate holds the child's process id. It is saved because
    // DosWaitChild later overwrites rc.
    PID child = rc.codeTerminate;
    std::string text = cap.readUntil("\n");
    // The child prints this line after installing its handler. A flag sent earlier could meet the
    // default action and be ignored.
    ASSERT_EQ(field(text, "ready rc"), "00000000") << text;

    EXPECT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 0x37), NO_ERROR);
    text = cap.readUntil("cb=00000004");
    // Signal 5 is what the handler sees for flag A. Its frame is two words, the signal and the
    // argument, hence cb = 4.
    EXPECT_NE(text.find("flag sig=00000005 arg=00000037 tid=00000001 cb=00000004"), std::string::npos) << text;
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    EXPECT_EQ(rc.codeTerminate, ULONG(TC_EXIT));
    // The handler ends the process with the flag's argument, so the exit code confirms that 0x37
    // arrived.
    EXPECT_EQ(rc.codeResult, 0x37u);
}

TEST(Entries16, SubtreeFlagReachesTheDescendants)
{
    StdinHold hold;
    StdoutCapture cap;
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, "e16_flag\0accept\0\0", nullptr, &rc, program("e16_flag").c_str()),
              NO_ERROR);
    PID child = rc.codeTerminate;
    ASSERT_EQ(field(cap.readUntil("\n"), "ready rc"), "00000000");
    // This process has no handler (ignored); its child takes the flag.
    PPIB pib;
    PTIB tib;
    DosGetInfoBlocks(&tib, &pib);
    // The subtree starts at this process, so the child is reached only as a descendant, not by its
    // own id.
    EXPECT_EQ(flagProcess(pib->pib_ulpid, FLGP_SUBTREE, PFLG_A, 9), NO_ERROR);
    PID ended;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    EXPECT_EQ(rc.codeResult, 9u);
}

TEST(Entries16, AFlagWaitsWhileTheHandlerIsBusy)
{
    int in[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. If it inherited the write
    // end, its input would never end and the last wait would hang. The copy made on descriptor 0
    // is inherited.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    int saved = dup(0);
    dup2(in[0], 0);
    StdoutCapture cap;
    RESULTCODES rc{};
    // The result is kept and checked only after standard input has been restored, so a failed
    // start does not leave the pipe there.
    APIRET r = DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, "e16_flag\0hold\0\0", nullptr, &rc, program("e16_flag").c_str());
    dup2(saved, 0);
    close(saved);
    close(in[0]);
    ASSERT_EQ(r, NO_ERROR);
    PID child = rc.codeTerminate;
    ASSERT_EQ(field(cap.readUntil("\n"), "ready rc"), "00000000");

    ASSERT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 1), NO_ERROR);
    // Waits for the handler's report, so that the child is certainly busy with flag 1 when the
    // next flags are sent.
    std::string text = cap.readUntil("arg=00000001");
    ASSERT_NE(text.find("arg=00000001"), std::string::npos) << text;
    // Busy: one more flag waits, the same again merges with it, another is refused.
    EXPECT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 2), NO_ERROR);
    EXPECT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 2), NO_ERROR);
    // The argument 2 is already waiting. Only an equal one can merge with it, so 3 is reported
    // back to the sender.
    EXPECT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 3), ULONG(ERROR_SIGNAL_PENDING));
    EXPECT_EQ(cap.readUntil("arg=00000002", 300).find("arg=00000002"), std::string::npos) << "not before the acknowledgement";
    // Acknowledges flag 1. The waiting flag 2 is delivered inside that call, which is why its
    // report comes before "acked" in the text.
    ASSERT_EQ(write(in[1], "a", 1), 1);
    text = cap.readUntil("acked rc=00000000\n");
    EXPECT_NE(text.find("arg=00000002 tid=00000001 cb=00000004\nacked rc=00000000\n"), std::string::npos) << text;
    // Flag 2 is now the unacknowledged one, and this second byte releases it.
    ASSERT_EQ(write(in[1], "a", 1), 1);
    const std::string twice = "acked rc=00000000\nacked rc=00000000\n";
    // The two lines must be adjacent: a report between them would mean that the merged flag had
    // been delivered twice.
    EXPECT_NE(cap.readUntil(twice).find(twice), std::string::npos);
    // Idle again: the next flag is delivered at once.
    EXPECT_EQ(flagProcess(child, FLGP_PID, PFLG_A, 4), NO_ERROR);
    text = cap.readUntil("arg=00000004");
    EXPECT_NE(text.find("arg=00000004"), std::string::npos) << text;
    EXPECT_EQ(text.find("arg=00000003"), std::string::npos);
    // The child's read now meets the end of its input, so it leaves its loop and returns 0xEE.
    close(in[1]);
    PID ended;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, child), NO_ERROR);
    EXPECT_EQ(rc.codeResult, 0xEEu);
}

TEST(Entries16, FlagsTheTargetRefusesOrCannotTake)
{
    StdinHold hold;
    StdoutCapture cap;
    RESULTCODES rc{};
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNCRESULT, "e16_flag\0refuse\0\0", nullptr, &rc, program("e16_flag").c_str()),
              NO_ERROR);
    PID refusing = rc.codeTerminate;
    ASSERT_EQ(field(cap.readUntil("\n"), "ready rc"), "00000000");
    EXPECT_EQ(flagProcess(refusing, FLGP_PID, PFLG_A, 1), ULONG(ERROR_SIGNAL_REFUSED));
    // Flag B has no handler: the default action ignores it.
    EXPECT_EQ(flagProcess(refusing, FLGP_PID, PFLG_B, 1), NO_ERROR);
    // The flags are numbered 0 to 2, so 3 is the first invalid one; in the next check 2 is
    // likewise one past the two scopes.
    EXPECT_EQ(flagProcess(refusing, FLGP_PID, 3, 1), ULONG(ERROR_INVALID_FLAG_NUMBER));
    EXPECT_EQ(flagProcess(refusing, 2, PFLG_A, 1), ULONG(ERROR_INVALID_FUNCTION));
    // In this mode no flag ends the child, so it has to be killed.
    EXPECT_EQ(DosKillProcess(DKP_PROCESS, refusing), NO_ERROR);
    PID ended;
    // The wait has to finish first: until then the process id might still be known and the check
    // below could give another result.
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, refusing), NO_ERROR);
    // Gone, and never there.
    EXPECT_EQ(flagProcess(refusing, FLGP_PID, PFLG_A, 1), ULONG(ERROR_INVALID_PROCID));
    EXPECT_EQ(flagProcess(0xFFF0, FLGP_PID, PFLG_A, 1), ULONG(ERROR_INVALID_PROCID));
}

TEST(Entries16, SetSigHandlerChecksItsArguments)
{
    PTR16 setSig = entry16("DOSCALLS", ORD_DOSCALLS_DosSetSigHandler);
    // Pushes the arguments in the order of the call's parameters, 16 bytes in all, with the signal
    // number at the lowest address.
    auto call = [&](PTR16 handler, PTR16 prev, PTR16 prevAction, USHORT action, USHORT sig) {
        return Frame().far(handler).far(prev).far(prevAction).word(action).word(sig).call(setSig);
    };
    PTR16 handler;
    ASSERT_EQ(os2MakeEntry16([](const void *, ULONG) -> ULONG { return 0; }, &handler), NO_ERROR);
    // Both results are written through far pointers, so they need low memory. The first element
    // takes the previous handler, the first word of the second the previous action.
    auto *prev = lowRecord<PTR16[2]>();
    PTR16 *prevHandler = &(*prev)[0];
    USHORT *prevAction = reinterpret_cast<USHORT *>(&(*prev)[1]);
    // Each of these calls has one wrong argument, so the error code shows which check refused it.
    EXPECT_EQ(call(handler, 0, 0, SIGA_ACCEPT, 1), ULONG(ERROR_INVALID_SIGNAL_NUMBER));
    EXPECT_EQ(call(handler, 0, 0, 5, SIG_PFLG_A), ULONG(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(call(0x12345678, 0, 0, SIGA_ACCEPT, SIG_PFLG_A), ULONG(ERROR_INVALID_ADDRESS));
    ASSERT_EQ(call(handler, DosFlatToSel(prevHandler), DosFlatToSel(prevAction), SIGA_ACCEPT, SIG_PFLG_C), NO_ERROR);
    EXPECT_EQ(*prevHandler, 0u);
    EXPECT_EQ(*prevAction, SIGA_KILL);
    // Removes the handler and also reads back what the call before installed. Flag C is then
    // ignored for the rest of this process.
    ASSERT_EQ(call(0, DosFlatToSel(prevHandler), DosFlatToSel(prevAction), SIGA_IGNORE, SIG_PFLG_C), NO_ERROR);
    EXPECT_EQ(*prevHandler, handler);
    EXPECT_EQ(*prevAction, SIGA_ACCEPT);
    // Out pointers above the line are refused too.
    EXPECT_EQ(call(handler, DosFlatToSel(reinterpret_cast<PVOID>(0x30000000)), 0, SIGA_ACCEPT, SIG_PFLG_C),
              ULONG(ERROR_INVALID_ADDRESS));
}
