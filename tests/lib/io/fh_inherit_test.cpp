// The descriptor hand-over to spawned and forked children, in real processes.
#include <algorithm>
#include <cstdio>

#include "../sys/run_program.h"

using diag::number;

// Runs of one kind in a row make one bundle of at most 255 records; a gap
// or a close-on-exec descriptor starts the next one.
TEST(FhInherit, PackedBundlesFollowTheRunsOfDescriptors)
{
    diag::ChildRun r = diag::run("fh_inherit", "pack", {});
    ASSERT_EQ(number(r.out, "packed"), 1u) << r.out << r.err;
    EXPECT_EQ(number(r.out, "size_aligned"), 1u);
    EXPECT_EQ(number(r.out, "end_within"), 1u);
    std::vector<std::string> bundles;
    for (size_t at = r.out.find("bundle="); at != std::string::npos; at = r.out.find("bundle=", at + 1))
        bundles.push_back(r.out.substr(at + 7, r.out.find('\n', at) - at - 7));
    // After the standard handles and the pipe's ends: 10, 12 (11 is
    // close-on-exec), 20..274, 275..319, the end; the directory descriptor
    // (at the lowest free number) has a bundle of its own.
    std::vector<std::string> want = {"000000f4 00000001 0000000a", "000000f4 00000001 0000000c",
                                     "000000f4 000000ff 00000014", "000000f4 0000002d 00000113",
                                     "00000000 00000000 0000ffff"};
    ASSERT_GE(bundles.size(), want.size()) << r.out;
    EXPECT_EQ(std::vector<std::string>(bundles.end() - 5, bundles.end()), want) << r.out;
    char szDir[32];
    snprintf(szDir, sizeof(szDir), "000000d8 00000001 %08lx", number(r.out, "dir_fd"));
    EXPECT_NE(std::find(bundles.begin(), bundles.end(), szDir), bundles.end()) << r.out;
    EXPECT_EQ(bundles[0].substr(0, 8), "000000f4") << "the standard handles first";
}

// A fork child gets every handle, close-on-exec ones too, and both sides
// keep them from spawned children.
TEST(FhInherit, ACloseOnExecDescriptorReachesAForkChild)
{
    diag::ChildRun r = diag::run("fh_inherit", "fork", {});
    EXPECT_EQ(number(r.out, "child_bits"), 0xFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "read_back"), 1u);
    EXPECT_EQ(number(r.out, "parent_noinherit"), 1u);
}
