// Process records of the shared process manager between real processes:
// registration, exit notices, the wait for a started child, the services
// of the caller's record, and children killed outright.
#include <os2/hostbridge.h>
#include <signal.h>
#include <unistd.h>

#include "corvx0_sharedpm.h"
#include "run_program.h"

using diag::negated;
using diag::number;

namespace {

// What a return value of -1 looks like once it is printed and read back as an unsigned 32-bit
// number.
constexpr unsigned long kMinus1 = 0xFFFFFFFF;
// Again the library's numbering and not the host's: EAGAIN is 35 here but 11 on Linux.
constexpr unsigned long kEINVAL = 22, kEBUSY = 16, kESRCH = 3, kEPERM = 1, kEAGAIN = 35, kEBADF = 9;
constexpr unsigned long kReasonExit = 1, kReasonKill = 4;
constexpr unsigned long kAlive = 2, kZombie = 3, kEmbryo = 1;

// For commands that must leave the error output empty. Tests of programs that end badly, or that
// need the termination codes, call diag::run themselves.
std::string run(const std::string &command, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::runClean("sharedpm_procs", command, env);
    EXPECT_TRUE(r.err.empty()) << r.err;
    return r.out;
}

}  // namespace

TEST(ProcessRecords, AChildAdoptsTheEmbryoItsParentMade)
{
    struct Case {
        const char *command;
        bool fAdopts;
    };
    for (const Case &c : {Case{"adopt-set", true}, Case{"adopt-unset", true}}) {
        SCOPED_TRACE(c.command);
        std::string out = run(c.command);
        // Both values identify a record, the child's own and the one the parent made, so equality
        // means that the child took that very record over instead of making a second one.
        EXPECT_EQ(number(out, "c1_self"), number(out, "e1")) << out;
        // What the parent put into the embryo is kept.
        EXPECT_EQ(number(out, "c1_uid"), 100u);
        EXPECT_EQ(number(out, "c1_euid"), 100u);
        EXPECT_EQ(number(out, "c1_gid"), 200u);
        EXPECT_EQ(number(out, "c1_group0"), 300u);
        // The ids and the group all differ from each other and from the defaults of a plain
        // registration, so a field that was reset or mixed up with another shows.
        EXPECT_EQ(number(out, "c1_pgrp"), 0x77u);
        EXPECT_EQ(number(out, "c1_nice"), 5u);
        EXPECT_EQ(number(out, "c1_refs"), 2u) << "the parent's and its own";
        EXPECT_EQ(number(out, "c1_state"), kAlive);
        EXPECT_EQ(number(out, "c1_sid"), number(out, "parent_sid"));
        EXPECT_EQ(number(out, "check"), 0u);
    }
}

TEST(ProcessRecords, TheParentFindsItsChildAliveWithWhatItPutInTheEmbryo)
{
    std::string out = run("adopt-query");
    EXPECT_EQ(number(out, "q_self"), number(out, "e1")) << out;
    EXPECT_EQ(number(out, "q_pid"), 1u);
    EXPECT_EQ(number(out, "q_uid"), 100u);
    EXPECT_EQ(number(out, "q_gid"), 200u);
    EXPECT_EQ(number(out, "q_pgrp"), 0x77u);
    EXPECT_EQ(number(out, "q_nice"), 5u);
    // One more than the 2 that an adopting child sees in its own record, because the parent's
    // lookup holds a reference of its own until it is released.
    EXPECT_EQ(number(out, "q_refs"), 3u) << "the parent's, the child's and the lookup's";
    EXPECT_EQ(number(out, "check"), 0u);
}

// The negative side of the adoption: the embryo must stay in its embryo state, and the child must
// end up with a different record that has uid 0 and its own pid as process group.
TEST(ProcessRecords, AChildTakesNoEmbryoOfAnotherParentOrOfASibling)
{
    for (const char *command : {"adopt-other-parent", "adopt-sibling"}) {
        SCOPED_TRACE(command);
        std::string out = run(command);
        EXPECT_NE(number(out, "c1_self"), number(out, "e1")) << out;
        EXPECT_EQ(number(out, "e1_state"), kEmbryo);
        EXPECT_EQ(number(out, "c1_uid"), 0u) << "a record of its own, as root";
        EXPECT_EQ(number(out, "c1_pgrp"), number(out, "c1_pid"));
        EXPECT_EQ(number(out, "check"), 0u);
    }
    // This needs a run of its own because the expected pid 0x7FFE applies to the sibling case
    // only, not to the other command in the loop.
    EXPECT_EQ(number(run("adopt-sibling"), "e1_pid"), 0x7FFEu) << "the sibling's embryo is untouched";
}

// Each child is checked against its own embryo, so the test also fails if both register but take
// each other's records.
TEST(ProcessRecords, TwoChildrenStartedBackToBackTakeTheirOwnEmbryos)
{
    std::string out = run("two-children");
    EXPECT_EQ(number(out, "c1_self"), number(out, "e1")) << out;
    EXPECT_EQ(number(out, "c2_self"), number(out, "e2")) << out;
    EXPECT_EQ(number(out, "check"), 0u);
}

TEST(ProcessRecords, AChildTakesAnAliveRecordOfItsPidAndParent)
{
    std::string out = run("adopt-alive");
    EXPECT_EQ(number(out, "c1_self"), number(out, "e1")) << out;
    // A record made from scratch would have uid 0, so 42 shows that the existing one was used.
    EXPECT_EQ(number(out, "c1_uid"), 42u);
    EXPECT_EQ(number(out, "c1_refs"), 2u);
    EXPECT_EQ(number(out, "check"), 0u);
}

TEST(ProcessRecords, AChildWithoutARecordRegistersAsRootInAGroupOfItsOwn)
{
    std::string out = run("plain");
    EXPECT_NE(number(out, "c1_self"), 0u) << out;
    EXPECT_EQ(number(out, "c1_uid"), 0u);
    EXPECT_EQ(number(out, "c1_euid"), 0u);
    EXPECT_EQ(number(out, "c1_gid"), 0u);
    EXPECT_EQ(number(out, "c1_pgrp"), number(out, "c1_pid"));
    EXPECT_EQ(number(out, "c1_exeinited"), 1u);
    // Nobody but the child refers to this record. An adopted one has 2 references, since the
    // parent that made it holds one too.
    EXPECT_EQ(number(out, "c1_refs"), 1u);
    EXPECT_EQ(number(out, "c1_sid"), number(out, "parent_sid"));
    EXPECT_EQ(number(out, "check"), 0u);
}

// The wait for the child and the exit notice are two separate reports, and they may disagree. In
// the notice-kill-after-exit case the wait says termination 3, yet the notice keeps exit code 7
// with the exit reason; in the notice-panic case both carry 127, and the notice gives the kill
// reason.
TEST(ProcessRecords, ExitNoticesReachTheParent)
{
    struct Case {
        const char *command;
        unsigned long term, result, code, reason;
    };
    for (const Case &c : {Case{"notice-exit", 0, 0, 5, kReasonExit},
                          Case{"notice-kill-after-exit", 3, 0, 7, kReasonExit},
                          Case{"notice-panic", 3, 127, 127, kReasonKill}}) {
        SCOPED_TRACE(c.command);
        // The local run() would reject any error output, and this test needs the program's whole
        // result, so it goes to diag::run directly.
        diag::ChildRun r = diag::run("sharedpm_procs", c.command, {});
        EXPECT_EQ(number(r.out, "term"), c.term) << r.out;
        EXPECT_EQ(number(r.out, "result"), c.result);
        EXPECT_EQ(number(r.out, "n_rc"), 0u);
        EXPECT_EQ(number(r.out, "n_code"), c.code);
        EXPECT_EQ(number(r.out, "n_reason"), c.reason);
        EXPECT_EQ(number(r.out, "again_rc"), negated(kESRCH)) << "handed out once";
        EXPECT_EQ(number(r.out, "again_reason"), 0u) << "zeros without a notice";
        EXPECT_EQ(number(r.out, "check"), 0u);
    }
}

// The exit codes 1 and 2 tell the notices apart and so prove their order. The third query finds
// nothing, and tail_reset covers the state of the emptied list.
TEST(ProcessRecords, TwoNoticesForOnePidComeOldestFirst)
{
    std::string out = run("notice-twice");
    EXPECT_EQ(number(out, "n1_rc"), 0u) << out;
    EXPECT_EQ(number(out, "n1_code"), 1u);
    EXPECT_EQ(number(out, "n2_rc"), 0u);
    EXPECT_EQ(number(out, "n2_code"), 2u);
    EXPECT_EQ(number(out, "n3_rc"), negated(kESRCH));
    EXPECT_EQ(number(out, "n3_pid"), 0u);
    EXPECT_EQ(number(out, "tail_reset"), 1u);
}

TEST(ProcessRecords, TheNoticeOfAChildWhoseParentIsGoneIsFreed)
{
    std::string out = run("notice-orphan");
    PID grandchild = PID(number(out, "grandchild"));
    // The grandchild is no child of this process, so DosWaitChild cannot be used for it. Its id is
    // polled until the system no longer knows it, and only then is the list worth searching.
    while (DosVerifyPidTid(grandchild, 1) != ERROR_INVALID_PROCID)
        DosSleep(1);
    SpmRegRec reg;
    SpmHeader *hdr = nullptr;
    ASSERT_EQ(__libc_spmLock(&reg, &hdr), 0);
    bool fFound = false;
    // The search relies on a freed notice keeping its contents while it sits on the free list. All
    // three fields must match, since other freed notices may be there too. The list is shared
    // between processes, so the walk happens under the lock.
    for (auto *p = static_cast<SpmNotice *>(hdr->pChildNotifyFreeHead); p; p = p->pNext)
        fFound |= p->pid == int(grandchild) && p->iExitCode == 9 && p->enmDeathReason == int(kReasonExit);
    EXPECT_EQ(__libc_spmUnlock(&reg), 0);
    EXPECT_TRUE(fFound) << "the filled notice went to the free list";
    // The check takes the lock itself and would be refused as a nested request, so it must come
    // after the unlock.
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

TEST(ProcessRecords, AChildKilledOutrightBecomesAKillNotice)
{
    diag::PipedChild child("sharedpm_procs", "drain");
    SpmRegRec reg;
    SpmHeader *hdr = nullptr;
    // Registered and taking signals: a queued record waits for it.
    SpmProcess *p = nullptr;
    // Each successful lookup adds a reference, so a record that is not ready yet is released
    // before the next try. The loop ends with one reference still held, and that one is dropped
    // right after it.
    while (!p || p->enmState != int(kAlive) || !p->fExeInited) {
        if (p)
            __libc_spmRelease(p);
        DosSleep(1);
        p = static_cast<SpmProcess *>(__libc_spmQueryProcess(int(child.pid())));
    }
    EXPECT_EQ(__libc_spmRelease(p), 0);
    ASSERT_EQ(__libc_spmLock(&reg, &hdr), 0);
    // Taken before the signal is queued, so that the same number after the child's death proves
    // the queued record went back.
    unsigned cActive = hdr->cSigActive;
    EXPECT_EQ(__libc_spmUnlock(&reg), 0);
    SpmSigInfo si = {};
    si.signo = 41;
    EXPECT_EQ(__libc_spmSigQueue(41, &si, int(child.pid()), 1), 0);

    ASSERT_EQ(kill(os2QueryHostPid(child.pid()), SIGKILL), 0);
    RESULTCODES result{};
    PID ended = 0;
    ASSERT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &result, &ended, child.pid()), NO_ERROR);
    EXPECT_EQ(result.codeTerminate, ULONG(TC_KILLPROCESS));

    SpmNotice n{};
    EXPECT_EQ(__libc_spmQueryChildNotification(int(child.pid()), &n), 0);
    EXPECT_EQ(n.pid, int(child.pid()));
    // A killed child has no chance to report its own exit, so the reason is 4 and not the 1 of an
    // ordinary exit.
    EXPECT_EQ(n.enmDeathReason, int(kReasonKill));
    // The termination code of the wait, TC_KILLPROCESS or 3, appears here negated, which keeps it
    // apart from exit codes a program chose itself.
    EXPECT_EQ(n.iExitCode, -3);
    EXPECT_EQ(__libc_spmQueryProcessInState(int(child.pid()), kAlive), nullptr) << "no longer alive";
    EXPECT_EQ(__libc_spmSigQueue(41, &si, int(child.pid()), 1), -int(kESRCH));
    ASSERT_EQ(__libc_spmLock(&reg, &hdr), 0);
    EXPECT_EQ(hdr->cSigActive, cActive) << "its queued record was released with it";
    EXPECT_EQ(__libc_spmUnlock(&reg), 0);
    EXPECT_EQ(__libc_SpmCheck(0, 0), 0);
}

TEST(ProcessRecords, TheWaitForAStartedChild)
{
    std::string out = run("wait-unregistered");
    EXPECT_EQ(number(out, "alive"), 0u) << out;
    // A lower bound only: it shows that the call did not give up at once, without depending on how
    // busy the machine is.
    EXPECT_GE(number(out, "elapsed"), 8u) << "it waited for a registration";
    EXPECT_EQ(number(out, "check"), 0u);

    out = run("wait-ended");
    EXPECT_EQ(number(out, "alive"), 1u) << out;
    EXPECT_EQ(number(out, "wait_state"), kZombie) << "ended, still referenced by the parent";

    out = run("wait-inherit");
    EXPECT_EQ(number(out, "alive"), 1u) << out;
    EXPECT_EQ(number(out, "wait_state"), kAlive);
    EXPECT_EQ(number(out, "wait_inherit"), 0u) << "freed by the child's start-up";
    EXPECT_EQ(number(out, "check"), 0u);
}

// The rows follow one story. After setuidall the real, effective and saved ids are 10, 11 and 12;
// setuid_saved moves the effective id to 12 and leaves the real one at 10; setuidall_bad fails and
// changes nothing; setuidall_swap ends with real 12 and effective 10.
TEST(ProcessRecords, CredentialsAndTheirPredicates)
{
    std::string out = run("creds");
    struct Row {
        const char *key;
        unsigned long value;
    };
    for (const Row &row : {Row{"root", 0}, Row{"setgid", 0}, Row{"v_gid", 20}, Row{"v_svgid", 20}, Row{"setuidall", 0},
                           Row{"v_uid", 10}, Row{"v_euid", 11}, Row{"v_svuid", 12}, Row{"nonroot", kMinus1},
                           Row{"setuid_saved", 0}, Row{"v_euid2", 12}, Row{"v_uid2", 10}, Row{"setuid_other", kMinus1},
                           Row{"setuidall_none", 0}, Row{"setuidall_bad", kMinus1}, Row{"v_uid3", 10},
                           Row{"setuidall_swap", 0}, Row{"v_uid4", 12}, Row{"v_euid4", 10}, Row{"getid10", kMinus1},
                           Row{"member_egid", 0}, Row{"member_group", 0}, Row{"member_other", kMinus1},
                           Row{"modify_real", 0}, Row{"modify_other", kMinus1}, Row{"see", 0}})
        EXPECT_EQ(number(out, row.key), row.value) << row.key << "\n" << out;
}

// A granted access returns 0 and a refused one -1, and owner, group and others each appear on both
// sides, so a check that always gives the same answer fails.
TEST(ProcessRecords, SysVPermissions)
{
    std::string out = run("ipc");
    for (const char *granted : {"owner_r", "owner_m", "group_r", "group_r_cgid", "other_r", "root_r", "root_m"})
        EXPECT_EQ(number(out, granted), 0u) << granted << "\n" << out;
    for (const char *refused : {"owner_w_missing", "group_w_missing", "other_owner_bits", "other_m"})
        EXPECT_EQ(number(out, refused), kMinus1) << refused << "\n" << out;
}

TEST(ProcessRecords, SocketCountsSaturate)
{
    std::string out = run("sockets");
    EXPECT_EQ(number(out, "new"), 0u) << out;
    // Two counts are packed into one value, one in each 16-bit half: 0x20002 is 2 and 2, and after
    // one release 0x10001 is 1 and 1.
    EXPECT_EQ(number(out, "ref"), 0x20002u);
    EXPECT_EQ(number(out, "deref"), 0x10001u);
    EXPECT_EQ(number(out, "deref_last"), 0u) << "the last reference: 0 in both halves";
    EXPECT_EQ(number(out, "deref_none"), negated(kEBADF));
    EXPECT_EQ(number(out, "range"), negated(kEINVAL));
    EXPECT_EQ(number(out, "negative"), negated(kEINVAL));
    // Taking 0x7FFE further references brings the count to its ceiling of 0x7FFF. The next request
    // fails with EBADF, and the count stays where it is instead of wrapping.
    EXPECT_EQ(number(out, "refs_taken"), 0x7FFEu);
    EXPECT_EQ(number(out, "saturated"), negated(kEBADF));
    EXPECT_EQ(number(out, "count"), 0x7FFFu);
}

TEST(ProcessRecords, TheInheritanceBlockIsLockedOnce)
{
    std::string out = run("inherit");
    EXPECT_EQ(number(out, "none"), 0u) << out;
    // The result is 0 both when there is no block and when it is locked already, so errno makes
    // the difference: 0 here, EBUSY for the second request below.
    EXPECT_EQ(number(out, "none_errno"), 0u);
    EXPECT_EQ(number(out, "first"), 1u);
    EXPECT_EQ(number(out, "locked"), 1u);
    EXPECT_EQ(number(out, "second"), 0u);
    EXPECT_EQ(number(out, "second_errno"), kEBUSY);
    EXPECT_EQ(number(out, "release"), 0u);
    EXPECT_EQ(number(out, "back"), 1u);
    EXPECT_EQ(number(out, "freed"), 0u);
    EXPECT_EQ(number(out, "check"), 0u);
}

// One program run prints all these values. For the limit, sent_ok is 32 and one more send gets
// EAGAIN, yet sigchld succeeds and drained counts 33. The pending set has bits 11 and 29, that is
// 0x20000800.
TEST(ProcessRecords, SignalsQueuedForAnotherProcess)
{
    std::string out = run("signals");
    struct Row {
        const char *key;
        unsigned long value;
    };
    for (const Row &row : {
             Row{"sig64", negated(kEINVAL)}, Row{"mismatch", negated(kEINVAL)}, Row{"reserved", negated(kEINVAL)},
             Row{"sig0", 0}, Row{"nobody", negated(kESRCH)}, Row{"queued_after_sig0", 0}, Row{"usr1", 0},
             Row{"usr1_again", 0}, Row{"queued_usr1", 1}, Row{"sent", 1}, Row{"sent_ok", 32},
             Row{"limit", negated(kEAGAIN)}, Row{"sigchld", 0}, Row{"drained", 33}, Row{"after_drain", 0},
             Row{"cb79", negated(kEINVAL)}, Row{"pgrp", 0}, Row{"pgrp_calls", 1}, Row{"pgrp_valid", 0},
             Row{"pgrp_children", 0}, Row{"pgrp_none", negated(kESRCH)}, Row{"pgrp_eperm", negated(kEPERM)},
             Row{"pending", 3}, Row{"pending_set", (1ul << 11) | (1ul << 29)}, Row{"cb96", 2}, Row{"slot0", 1},
             Row{"slot1", 2}, Row{"slot1_pid", 1}, Row{"slot_gap", 0}, Row{"slot_end", 0xCC},
             Row{"active_with_queue", 7}, Row{"active_after", 1}, Row{"sent_after", 0}, Row{"check", 0}})
        EXPECT_EQ(number(out, row.key), row.value) << row.key << "\n" << out;
}
