// Signals inside a process, between its threads and across fork, run in
// real child programs: handlers, masks, dispositions, the order and the
// pool of queued signals, thread choice, the alternate stack and the
// default endings.

#include "../sys/run_program.h"

using diag::number;

namespace {

// The child prints results as plain numbers, so errors are compared by value, and a returned -1
// appears as its 32-bit pattern, 0xFFFFFFFF.
constexpr unsigned long kEINVAL = 22, kEAGAIN = 35, kEPERM = 1, kMinus1 = 0xFFFFFFFF;

// Runs one scenario of signal_calls and gives back its standard output for key lookups. The child
// must end normally with result 0. These are EXPECTs, so a failing child still returns its text
// and the caller's own checks run on it too. A scenario that ends by a signal can't use this,
// since its result isn't 0; DefaultEndings calls diag::run itself.
std::string run(const std::string &command)
{
    diag::ChildRun r = diag::run("signal_calls", command, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

}  // namespace

TEST(Signals, ARaiseRunsTheHandlerWithTheSendersInformation)
{
    std::string out = run("handler");
    EXPECT_EQ(number(out, "rc"), 0u) << out;
    EXPECT_EQ(number(out, "runs"), 1u);
    EXPECT_EQ(number(out, "signo"), 30u);
    EXPECT_EQ(number(out, "code"), 0x10001u);
    EXPECT_EQ(number(out, "pid_ok"), 1u);
    EXPECT_EQ(number(out, "uid_ok"), 1u);
    EXPECT_EQ(number(out, "tid"), 1u);
    EXPECT_EQ(number(out, "bad_signal"), kMinus1);
    EXPECT_EQ(number(out, "bad_signal_errno"), kEINVAL);
    // Signal 0 passes where the bad number above is refused: it asks only whether a signal could
    // be sent, and sends none.
    EXPECT_EQ(number(out, "null_signal"), 0u);
}

TEST(Signals, ABlockedSignalWaitsAndRunsInsideTheUnblockingCall)
{
    std::string out = run("mask");
    EXPECT_EQ(number(out, "blocked_runs"), 0u) << out;
    EXPECT_EQ(number(out, "pending"), 1u);
    EXPECT_EQ(number(out, "unblocked_runs"), 1u);
    EXPECT_EQ(number(out, "pending_after"), 0u);
    EXPECT_EQ(number(out, "bad_how"), kMinus1);
    EXPECT_EQ(number(out, "bad_how_errno"), kEINVAL);
    // SIGKILL can't be blocked. Asking for it isn't an error; it is just left out of the mask,
    // while the other signal, usr2, is blocked.
    EXPECT_EQ(number(out, "kill_blockable"), 0u);
    EXPECT_EQ(number(out, "usr2_blocked"), 1u);
}

TEST(Signals, Dispositions)
{
    std::string out = run("dispositions");
    EXPECT_EQ(number(out, "reset_usr1"), 1u) << out;
    EXPECT_EQ(number(out, "reset_usr1_inside"), 0u);    // reset means no defer
    // SIGILL is an exception to the reset: its handler stays installed, and since no reset takes
    // place the signal is also deferred as usual inside the handler, the reverse of the two usr1
    // values.
    EXPECT_EQ(number(out, "reset_ill"), 0u);
    EXPECT_EQ(number(out, "reset_ill_inside"), 1u);
    // A signal is blocked while its own handler runs, unless no-defer is asked for. Once the
    // handler has returned, the mask is as before (0).
    EXPECT_EQ(number(out, "mask_plain"), 1u);
    EXPECT_EQ(number(out, "mask_nodefer"), 0u);
    EXPECT_EQ(number(out, "mask_nodefer_ack"), 1u);
    EXPECT_EQ(number(out, "mask_restored"), 0u);
    for (const char *key : {"kill_set", "stop_set", "bad_signal", "bad_flags", "hold"})
        EXPECT_EQ(number(out, key), kMinus1) << key;
    EXPECT_EQ(number(out, "kill_set_errno"), kEINVAL);
    // Only setting SIGKILL is refused; asking for its present disposition succeeds.
    EXPECT_EQ(number(out, "kill_query"), 0u);
    EXPECT_EQ(number(out, "signal_hold"), 1u);
    // A handler's mask may name SIGKILL and SIGSTOP, but they are dropped when it is stored, while
    // SIGTERM from the same kind of request is kept.
    EXPECT_EQ(number(out, "stored_kill"), 0u);
    EXPECT_EQ(number(out, "stored_stop"), 0u);
    EXPECT_EQ(number(out, "stored_term"), 1u);
    EXPECT_EQ(number(out, "signal_prev"), 1u);
    EXPECT_EQ(number(out, "signal_now"), 1u);
    // The limits of a signal set: 63 is the last number accepted, 64 and 0 are refused on either
    // side with EINVAL.
    EXPECT_EQ(number(out, "set_63"), 1u);
    EXPECT_EQ(number(out, "set_add64"), kMinus1);
    EXPECT_EQ(number(out, "set_add0"), kMinus1);
    EXPECT_EQ(number(out, "set_errno"), kEINVAL);
    EXPECT_EQ(number(out, "set_empty_1"), 0u);
}

TEST(Signals, DeliveryOrderAndSignalsThatRecordNothing)
{
    std::string out = run("order");
    // SIGCHLD and SIGURG are ignored by default, so sending them leaves nothing pending.
    EXPECT_EQ(number(out, "chld_pending"), 0u) << out;
    EXPECT_EQ(number(out, "urg_pending"), 0u);
    EXPECT_EQ(number(out, "runs"), 3u);
    // The three waiting signals are handed over in the order 38, 15, 1, here from the highest
    // number down.
    EXPECT_EQ(number(out, "first"), 38u);
    EXPECT_EQ(number(out, "second"), 15u);
    EXPECT_EQ(number(out, "third"), 1u);
    // Two sendings of signal 40 give two runs: they are queued one by one and not merged.
    EXPECT_EQ(number(out, "rt40_runs"), 2u);
}

// The pool holds 64 queued signals. The 65th queued one is refused with EAGAIN, yet an ordinary
// usr1 sent at that point still succeeds and becomes pending, so it doesn't depend on a free
// entry. The counts afterwards (64 and 1) show that the refused signal left no trace, and rt_again
// shows that delivery gives the entries back: a lost entry would make it less than 64.
TEST(Signals, ThePoolOfQueuedSignals)
{
    std::string out = run("pool");
    EXPECT_EQ(number(out, "rt_ok"), 64u) << out;
    EXPECT_EQ(number(out, "rt_65th"), kMinus1);
    EXPECT_EQ(number(out, "rt_65th_errno"), kEAGAIN);
    EXPECT_EQ(number(out, "usr1_65th"), 0u);
    EXPECT_EQ(number(out, "usr1_pending"), 1u);
    EXPECT_EQ(number(out, "rt_runs"), 64u);
    EXPECT_EQ(number(out, "usr1_runs"), 1u);
    EXPECT_EQ(number(out, "rt_again"), 64u);
}

// Setting a signal to be ignored also discards one already pending. If it were kept, it could
// still reach a handler installed later; both the pending state and the run count must therefore
// be 0.
TEST(Signals, IgnoringASignalDropsWhatIsPending)
{
    std::string out = run("ignore");
    EXPECT_EQ(number(out, "pending_ignored"), 0u) << out;
    EXPECT_EQ(number(out, "runs"), 0u);
}

TEST(Signals, WhichThreadASignalGoesTo)
{
    std::string out = run("threads");
    EXPECT_EQ(number(out, "raiser"), 0u) << out;
    EXPECT_EQ(number(out, "oldest"), 2u);
    // With the signal blocked in each thread it stays pending for the process and runs nowhere.
    // The thread that unblocks it is then the one to take it, which "unblocker" reports.
    EXPECT_EQ(number(out, "all_blocked_pending"), 1u);
    EXPECT_EQ(number(out, "all_blocked_runs"), 0u);
    EXPECT_EQ(number(out, "unblocker"), 3u);
    EXPECT_EQ(number(out, "urg_pending"), 1u);
    EXPECT_EQ(number(out, "urg_runs"), 0u);
    EXPECT_EQ(number(out, "urg_on"), 0u);
}

TEST(Signals, AHandledSignalCutsAnotherThreadsSleep)
{
    std::string out = run("interrupt");
    EXPECT_EQ(number(out, "sleep_cut"), 1u) << out;
    // The call reports the interruption as a negative error number in its return value, not as -1
    // with errno: -4 in 32 bits is 0xFFFFFFFC.
    EXPECT_EQ(number(out, "sleep"), 0xFFFFFFFCu);  // -EINTR
    EXPECT_EQ(number(out, "sleep_rem_ok"), 1u);
    // The handler runs on the sleeping thread itself, which is what ends the sleep early.
    EXPECT_EQ(number(out, "handler_on_sleeper"), 1u);
}

TEST(Signals, AHandlerForAThreadInAMustCompleteSectionRunsRightAfterIt)
{
    // Both ways into the section must hold the handler back in the same manner, so they share the
    // expectations: no run inside the section, and none before the thread has left it.
    for (const char *pszCommand : {"section", "section fmutex"}) {
        std::string out = run(pszCommand);
        EXPECT_EQ(number(out, "ran_before_leave"), 0u) << pszCommand << out;
        EXPECT_EQ(number(out, "ran_in_section"), 0u) << pszCommand;
    }
}

TEST(Signals, TheAlternateStack)
{
    std::string out = run("altstack");
    // The smallest size allowed is 2048 bytes: one byte less fails with EINVAL, and the accepted
    // size is read back as old_size.
    EXPECT_EQ(number(out, "size_2047"), kMinus1) << out;
    EXPECT_EQ(number(out, "size_2047_errno"), kEINVAL);
    EXPECT_EQ(number(out, "size_2048"), 0u);
    EXPECT_EQ(number(out, "bad_flags"), kMinus1);
    EXPECT_EQ(number(out, "old_size"), 2048u);
    EXPECT_EQ(number(out, "old_flags"), 0u);
    // Two views of the switch must agree while the handler runs: the address of a local variable
    // and the stack limits in the thread's information block. The limits have to be put back
    // afterwards, which tib_back checks.
    EXPECT_EQ(number(out, "local_in_stack"), 1u);
    EXPECT_EQ(number(out, "tib_in_stack"), 1u);
    // The stack can't be replaced while a handler runs on it. This key holds the error number
    // itself, not the -1 of the call. The flags tell the states apart: 0 when set but not in use,
    // 1 in use, 4 when disabled.
    EXPECT_EQ(number(out, "inside_change"), kEPERM);
    EXPECT_EQ(number(out, "inside_flags"), 1u);
    EXPECT_EQ(number(out, "tib_back"), 1u);
    EXPECT_EQ(number(out, "disabled_flags"), 4u);
}

TEST(Signals, AForkChildKeepsTheMaskAndStackButNothingPending)
{
    std::string out = run("fork");
    EXPECT_EQ(number(out, "waited"), 1u) << out;
    EXPECT_EQ(number(out, "child_code"), 15u);
    // The pending signal stays with the parent; the fork takes nothing away from it.
    EXPECT_EQ(number(out, "parent_pending"), 1u);
}

TEST(Signals, ASpawnedChildIsGivenTheIgnoredSignalsButSIGCHLD)
{
    std::string out = run("inherit");
    EXPECT_EQ(number(out, "pack"), 0u) << out;
    EXPECT_EQ(number(out, "cb"), 12u);
    EXPECT_EQ(number(out, "rec_cb"), 12u);
    // Signal n is bit (n - 1) % 32 of word (n - 1) / 32. In the first word bits 0 and 14 are
    // signals 1 and 15; in the second, bits 0 and 30 are signals 33 and 63. Exact equality also
    // shows that SIGCHLD isn't passed on.
    EXPECT_EQ(number(out, "ign0"), (1u << 0) | (1u << 14));
    EXPECT_EQ(number(out, "ign1"), (1u << 0) | (1u << 30));
}

TEST(Signals, AChildKeepsIgnoringWhatItsParentIgnored)
{
    std::string out = run("parent");
    EXPECT_EQ(number(out, "exec"), 0u) << out;
    EXPECT_EQ(number(out, "child_term"), 0u);
    // 0xB is binary 1011: three bits for the three signals still ignored. The clear bit counts as
    // much as the set ones, so a signal ignored by mistake fails the comparison too.
    EXPECT_EQ(number(out, "child_result"), 0xBu) << "1, 15 and 63; never SIGCHLD, nor what was not listed";
}

TEST(Signals, DefaultEndings)
{
    // A null report means that no text on standard error is asked for, as with signal 30.
    struct Case {
        int iSignalNo;
        const char *pszReport;
    };
    for (const Case &c : {Case{30, nullptr}, Case{3, "Killed by SIGQUIT"}}) {
        SCOPED_TRACE(c.iSignalNo);
        diag::ChildRun r = diag::run("signal_calls", "die " + std::to_string(c.iSignalNo), {});
        EXPECT_EQ(r.result.codeResult, 127u) << r.out << r.err;
        // A default ending goes neither through the program's termination handler nor back into
        // the code after the signal; either text in the output would show that it did.
        EXPECT_EQ(r.out.find("term handler ran"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("survived"), std::string::npos) << r.out;
        if (c.pszReport)
            EXPECT_NE(r.err.find(c.pszReport), std::string::npos) << r.err;
    }
}
