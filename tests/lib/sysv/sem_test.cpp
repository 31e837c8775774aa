// SysV semaphores between real processes: each scenario runs in a program
// of the runtime that forks its own children; the expected "key=hex"
// results are tables per scenario. A child killed outright is the
// driver's work, since only the host can send SIGKILL.
#include <os2/hostbridge.h>
#include <signal.h>

#include <utility>

#include "run_program.h"

using diag::number;

namespace {

// The error numbers the runtime's programs report. They are not the host's: Linux, for one, has
// EAGAIN as 11 and EIDRM as 43, so the names from errno.h would not do here.
constexpr unsigned long kENOENT = 2, kE2BIG = 7, kEEXIST = 17, kEINVAL = 22, kEFBIG = 27,
                        kENOSPC = 28, kERANGE = 34, kEAGAIN = 35, kEIDRM = 82;

using Expected = std::vector<std::pair<const char *, unsigned long>>;

// The checks are EXPECTs, so a program that ends badly still hands back what it printed, and the
// caller's key checks run on it too.
std::string run(const std::string &command, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::run("sem_calls", command, env);
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

// Walks the expected list, not the output: a key the program prints but the list lacks goes
// unnoticed. One wrong key does not stop the rest.
void expectKeys(const std::string &out, const Expected &expected)
{
    for (const auto &[key, value] : expected)
        EXPECT_EQ(number(out, key), value) << key << " in:\n" << out;
}

}  // namespace

TEST(SysVSemaphores, SetsAreFoundByKeyAndLimitedAndTheirIdsGoStale)
{
    expectKeys(run("sets"), {{"private_distinct", 1}, {"same_key", 1}, {"key_excl", kEEXIST},
                             {"key_larger", kEINVAL}, {"key_missing", kENOENT}, {"nsems_0", kEINVAL},
                             {"nsems_61", kEINVAL}, {"semmns_left", kENOSPC}, {"sets_made", 7},
                             {"sets_full", kENOSPC}, {"stat_index", 1}, {"stat_nsems", 2},
                             {"stat_semmni", kEINVAL}, {"slot_reused", 1}, {"stale_id", kEINVAL},
                             {"stale_op", kEINVAL}, {"removed_twice", kEINVAL}, {"bad_semnum", kEINVAL},
                             {"bad_cmd", kEINVAL}});
}

TEST(SysVSemaphores, OperationsGoThroughAllOrNone)
{
    expectKeys(run("ops"), {{"otime_before", 0}, {"nsops_0", 0}, {"otime_after", 1}, {"nowait", kEAGAIN},
                            {"nowait_first", 0}, {"over", kERANGE}, {"over_first", 0}, {"over_second", 32767},
                            {"semnum_big", kEFBIG}, {"setval_32768", kERANGE}, {"setval_neg", kERANGE},
                            {"undo_op", 0}, {"setall", kERANGE}, {"getall0", 7}, {"getall1", 8},
                            {"getall2", 32767}, {"ncnt", 0}, {"pid_last", 1}, {"after_setall_exit", 8}});
}

// The limit comes in through the environment as 4, yet eight operations pass: up to eight the
// setting does not bite. Nine exceed both and give E2BIG, and the value of 8 shows that the
// refused call added nothing.
TEST(SysVSemaphores, TheCreatorsOperationLimitRulesAboveEight)
{
    expectKeys(run("many-ops", {"LIBC_kern.ipc.semopm=4"}), {{"ops_8", 0}, {"ops_9", kE2BIG}, {"value", 8}});
}

TEST(SysVSemaphores, AWaiterSeesItsSetRemoved)
{
    expectKeys(run("rmid-wait"), {{"rmid", 0}, {"child", kEIDRM}});
}

TEST(SysVSemaphores, RemovingOneSetKeepsAnotherInUse)
{
    expectKeys(run("two-sets"), {{"rmid", 0}, {"child", 0}, {"v0", 11}, {"v1", 22}, {"v2", 34},
                                 {"third_values", 0}, {"second_kept", 34}});
}

TEST(SysVSemaphores, UndoAdjustmentsComeBackWhenAProcessEnds)
{
    expectKeys(run("undo"), {{"exit_child", 0}, {"exit_value", 5}, {"taken", 3}, {"kill", 0},
                             {"kill_value", 5}, {"vector_child", 0}, {"vector_values", 0}, {"clamp", 0}});
}

TEST(SysVSemaphores, ForkAndExitKeepTheUserCount)
{
    expectKeys(run("fork-count"), {{"parent", 1}, {"cycles_bad", 0}, {"after", 1}});
}

TEST(SysVSemaphores, TheUndoVectorOfAKilledProcessComesBackAtTheNextAllocation)
{
    // The holder keeps the shared memory alive once the victim is gone.
    diag::PipedChild holder("sem_calls", "hold 0x77");
    ASSERT_NE(holder.readUntil("ready").find("ready"), std::string::npos);
    // Started only after the holder's "ready", so the shared memory has a second user before the
    // victim can die.
    diag::PipedChild victim("sem_calls", "undo-victim 0x77");
    std::string text = victim.readUntil("ready");
    ASSERT_NE(text.find("ready"), std::string::npos) << text;
    EXPECT_EQ(number(text, "take"), 0u);
    // The victim's take leaves 2. The later run starts from that 2, gets the unit back for 3 and
    // adds one for 4.
    EXPECT_EQ(number(text, "value"), 2u);
    // victim.pid() is the runtime's process number; the host's kill needs the host's. SIGKILL
    // cannot be caught, so the victim gets no chance to run its own undo.
    ASSERT_EQ(kill(os2QueryHostPid(victim.pid()), SIGKILL), 0);
    RESULTCODES result{};
    PID ended = 0;
    // Waits until the process is really gone. Without it the next program could start while the
    // victim still counts as alive.
    EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &result, &ended, victim.pid()), NO_ERROR);
    // Its vector stays until a process needs one: then its unit returns
    // before the new operation adds one.
    expectKeys(run("undo-after 0x77"), {{"before", 2}, {"op", 0}, {"after", 4}});
    holder.poke();
}
