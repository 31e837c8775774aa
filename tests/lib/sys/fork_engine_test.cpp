// The fork engine's module records, callback sets and the packet exchange
// of its handle between two real processes (no fork).
#include "run_program.h"

using diag::negated;
using diag::number;

namespace {

// A 32-bit -1 read back as unsigned, spelled out so that it does not depend on the width of
// unsigned long.
constexpr unsigned long kMinus1 = 0xFFFFFFFF;

// Returns the standard output alone. A test that also needs the error output calls diag::run
// itself, as AProcessWithoutARecordCannotRegister does.
std::string run(const std::string &command)
{
    return diag::runClean("fork_calls", command).out;
}

std::string text(const std::string &out, const std::string &key)
{
    return os2test::field(out, key);
}

}  // namespace

TEST(ForkCallbacks, SetFormsOrderAndResults)
{
    std::string out = run("sets");
    // Descending unsigned priority: 0x80000000 before 0x7FFFFFFF.
    for (const char *form : {"terminated", "counted_at_count", "counted_at_marker"}) {
        // The same order must result whichever way the end of the set is given. Compared as
        // signed, 0x80000000 would be negative and come last.
        EXPECT_EQ(text(out, std::string(form) + "_order"), "bac") << form << "\n" << out;
        EXPECT_EQ(number(out, std::string(form) + "_rc"), 0u) << form;
    }
    EXPECT_EQ(text(out, "garbage_order"), "-");
    EXPECT_EQ(number(out, "garbage_rc"), 0u);
    EXPECT_EQ(number(out, "garbage_untouched"), 1u) << "not sorted";
    EXPECT_EQ(text(out, "empty_order"), "-");
    EXPECT_EQ(number(out, "empty_rc"), 0u);
    EXPECT_EQ(text(out, "warnings_order"), "25z");
    // z runs last, yet the result stays 5, so a callback without a warning does not clear an
    // earlier one. The module runner in the next test differs: it keeps the first warning, not the
    // last.
    EXPECT_EQ(number(out, "warnings_rc"), 5u) << "the last warning";
    EXPECT_EQ(text(out, "failure_order"), "24") << "nothing after the failure";
    EXPECT_EQ(number(out, "failure_rc"), negated(4));
}

TEST(ForkModules, RegistrationDeregistrationAndTheModuleRunner)
{
    std::string out = run("modules");
    EXPECT_EQ(number(out, "before"), 2u) << "the library and the program\n" << out;
    EXPECT_EQ(number(out, "register"), 0u);
    EXPECT_EQ(number(out, "count"), 1u);
    EXPECT_EQ(number(out, "twice"), kMinus1) << "a record on the list is refused";
    EXPECT_EQ(number(out, "twice_listed"), 1u);
    EXPECT_EQ(number(out, "tail"), 1u);
    EXPECT_EQ(number(out, "deregistered"), 0u);
    // Deregistering marks the record with 0x10000. A second deregistration also returns 0, and
    // registering again clears the mark.
    EXPECT_EQ(number(out, "deregistered_flag"), 0x10000u);
    EXPECT_EQ(number(out, "deregistered_again"), 0u);
    EXPECT_EQ(number(out, "register_again"), 0u);
    EXPECT_EQ(number(out, "again_listed"), 1u);
    EXPECT_EQ(number(out, "again_flag"), 0u);
    EXPECT_EQ(number(out, "run_warnings"), 3u) << "the first warning";
    EXPECT_EQ(number(out, "run_failure"), negated(2));
    EXPECT_EQ(number(out, "run_failure_later"), 0u);
    EXPECT_EQ(number(out, "exiting_still_listed"), 1u) << "left alone while the process exits";
    EXPECT_EQ(number(out, "exiting_flag"), 0u);
}

TEST(ForkModules, AProcessWithoutARecordCannotRegister)
{
    diag::ChildRun r = diag::run("fork_calls", "register-late", {});
    EXPECT_EQ(number(r.out, "late_library"), kMinus1) << r.out;
    // A program's registration ends the process (already ending here, so
    // its result stays that of the end in progress).
    EXPECT_FALSE(r.out.find("survived") != std::string::npos) << "a program ends";
    // The text has 57 characters, so a count of 58 takes in the literal's terminating zero byte,
    // and the search finds only a message written with that byte. A std::string built without the
    // count would end before it.
    const std::string message("LIBC Error: Couldn't register process in shared memory!\r\n", 58);
    EXPECT_EQ(message.size(), 58u);
    size_t first = r.err.find(message);
    // The second search starts at first + 1, which would wrap round to 0 if first were npos, so a
    // missing message must end the test here.
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(message, first + 1), std::string::npos) << "once for each registration";
}

TEST(ForkHandle, ServicesRefuseWhatCannotBeSent)
{
    std::string out = run("limits");
    EXPECT_EQ(number(out, "create"), 0u) << out;
    EXPECT_EQ(number(out, "version"), 0x20000u);
    EXPECT_EQ(number(out, "buf_offset"), 576u) << "the first 32-byte boundary after the handle";
    EXPECT_EQ(number(out, "buf_left"), 1u);
    // Refusals are negated errno values in the library's numbering: 7 is E2BIG, 22 is EINVAL.
    EXPECT_EQ(number(out, "invoke_big"), negated(7));
    EXPECT_EQ(number(out, "end_below"), negated(22));
    EXPECT_EQ(number(out, "over_512mb"), negated(22));
    EXPECT_EQ(number(out, "bad_flag"), negated(22));
    EXPECT_EQ(number(out, "registry_flags"), 0u) << "0x20000000 and bits 5-11 are ignored";
    EXPECT_EQ(number(out, "flush_early"), kMinus1) << "no flush before the child exists";
    EXPECT_EQ(number(out, "completions"), 4u);
    // Each of the four completions takes 12 bytes from the buffer: 65536 - 576 - 48 leaves 64912.
    EXPECT_EQ(number(out, "buf_shrunk"), 0x10000u - 576 - 4 * 12);
    // Newest first, a "last" entry after those registered before it; the
    // parent's side only, once.
    EXPECT_EQ(text(out, "completion_order"), "cab") << out;
}

TEST(ForkHandle, PacketsBetweenTwoProcesses)
{
    std::string out = run("packets-parent");
    // These are return codes, 0 for success, while the next list holds findings that must be 1.
    // Keys with c_ come from the child's side.
    for (const char *key : {"create", "exec", "dup_committed", "dup_partly", "dup_large", "dup_raw", "invoke",
                            "invoke_big", "completion", "next", "child_result", "c_open", "c_receive", "c_next"})
        EXPECT_EQ(number(out, key), 0u) << key << "\n" << out;
    for (const char *key : {"c_same_address", "c_pid_stored", "c_committed", "c_partly", "c_large", "c_raw",
                            "c_invoked", "c_invoke_args", "c_invoke_big", "c_completions", "parent_completions"})
        EXPECT_EQ(number(out, key), 1u) << key << "\n" << out;
    EXPECT_EQ(number(out, "parent_invoked"), 0u) << "invokes run on the other side";
}
