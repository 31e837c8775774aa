// SysV shared memory between real processes: scenarios in a program of
// the runtime, and a segment that outlives the end of other processes.
#include <utility>

#include "run_program.h"

using diag::number;

namespace {

constexpr unsigned long kENOMEM = 12, kEINVAL = 22, kEMFILE = 24, kENOTSUP = 45;

using Expected = std::vector<std::pair<const char *, unsigned long>>;

std::string run(const std::string &command)
{
    diag::ChildRun r = diag::run("shm_calls", command, {});
    EXPECT_EQ(r.result.codeTerminate, 0u) << r.out << r.err;
    EXPECT_EQ(r.result.codeResult, 0u) << r.out << r.err;
    return r.out;
}

void expectKeys(const std::string &out, const Expected &expected)
{
    for (const auto &[key, value] : expected)
        EXPECT_EQ(number(out, key), value) << key << " in:\n" << out;
}

}  // namespace

// The numbers need a system with no other segment alive: segs holds one page for its 1-byte
// segment, takes 32 MiB less 4096 bytes for the next, and so the following 4096 bytes give ENOMEM.
// Likewise used_ids is 1 because only the last segment made is left by then.
TEST(SysVSharedMemory, SegmentsAttachAtTheirBaseWithinTheLimits)
{
    expectKeys(run("segs"), {{"size_0", kEINVAL}, {"size_1", 4096}, {"too_big", kEINVAL}, {"most_pages", 1},
                             {"over_pages", kENOMEM}, {"at_null", 1}, {"base_aligned", 1}, {"at_rnd", 1},
                             {"at_unaligned", kEINVAL}, {"at_other", kENOTSUP}, {"attached", 128},
                             {"at_full", kEMFILE}, {"nattch", 128}, {"dt_unknown", kEINVAL}, {"rmid", 0},
                             {"still_there", 0x5A}, {"at_removed", kEINVAL}, {"key_reused", 1}, {"dt_last", 0},
                             {"stat_gone", kEINVAL}, {"ipc_info", 192}, {"info_shmseg", 128},
                             {"info_shmmax", 32 * 1024 * 1024}, {"shm_info", 192}, {"used_ids", 1},
                             {"shm_stat", 1}, {"rmid_unattached", kEINVAL}});
}

// "child" is the child's exit code, a sum of flags: 1 for a wrong value read, 2 for an attachment
// count other than 2. The child ends without shmdt, so nattch_after of 1 shows that the end of the
// process gave its attachment back.
TEST(SysVSharedMemory, AForkedChildReadsTheSegmentAndGivesItsAttachmentBack)
{
    expectKeys(run("fork"), {{"waited", 1}, {"child", 0}, {"nattch_after", 1}});
}

TEST(SysVSharedMemory, ASegmentOutlivesTheEndOfAnotherProcessUntilRemoved)
{
    diag::PipedChild keeper("shm_calls", "keep 0x99");
    std::string text = keeper.readUntil("ready");
    ASSERT_NE(text.find("ready"), std::string::npos) << text;
    // By "ready" the keeper has detached, so the segment has no attachment left while plain runs
    // and ends; the value read afterwards shows that it survived that.
    EXPECT_EQ(number(text, "dt"), 0u);
    expectKeys(run("plain"), {{"made", 1}});
    expectKeys(run("read 0x99"), {{"get", 0}, {"at", 0}, {"value", 0xC0FFEE}});
    keeper.poke();
}

TEST(SysVSharedMemory, AWriteToAReadOnlyAttachmentFaults)
{
    diag::PipedChild keeper("shm_calls", "keep 0x9A");
    ASSERT_NE(keeper.readUntil("ready").find("ready"), std::string::npos);
    // Not through run(), which expects exit code 0: this program dies of the fault with 127.
    diag::ChildRun r = diag::run("shm_calls", "rdonly 0x9A", {});
    expectKeys(r.out, {{"at", 0}, {"value", 0xC0FFEE}});
    EXPECT_NE(r.out.find("writing"), std::string::npos) << r.out;
    // The program prints "writing" just before the store and "written" just after it, so one
    // without the other places the fault at the store.
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    EXPECT_EQ(r.result.codeResult, 127u) << r.out << r.err;
    EXPECT_NE(r.err.find("Killed by SIGSEGV"), std::string::npos) << r.err;
    keeper.poke();
}
