// The descriptor hand-over to spawned and forked children, in real processes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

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

namespace {

// The "side fd=... flags=... inode=... dev=..." lines of one side, by
// number, without the descriptors that no child inherits (each process
// has some of its own).
std::map<unsigned long, std::string> table(const std::string &out, const std::string &side,
                                           std::set<unsigned long> *pPrivate)
{
    std::map<unsigned long, std::string> m;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(side + " fd=", 0) != 0)
            continue;
        unsigned long fd = std::stoul(line.substr(side.size() + 4, 8), nullptr, 16);
        if (std::stoul(line.substr(side.size() + 19, 8), nullptr, 16) & 0x10001000)
            pPrivate->insert(fd);
        else
            m[fd] = line.substr(side.size() + 13);
    }
    return m;
}

}  // namespace

// A spawned child has the parent's inheritable descriptors at their
// numbers with their flags, inode and device, shares the file's position
// and reads an inherited folder from its first entry; the parent's
// reading goes on where it was.
TEST(FhInherit, ASpawnedChildGetsTheInheritableDescriptors)
{
    diag::ChildRun r = diag::run("fh_inherit", "spawn-dir", {});
    ASSERT_EQ(number(r.out, "child_rc"), 0u) << r.out << r.err;
    std::set<unsigned long> parentPrivate, childPrivate;
    EXPECT_EQ(table(r.out, "c", &childPrivate), table(r.out, "p", &parentPrivate)) << r.out;
    for (const char *psz : {"cloexec_fd", "noinherit_fd", "dir_noinherit_fd"}) {
        EXPECT_EQ(parentPrivate.count(number(r.out, psz)), 1u) << psz << r.out;
        EXPECT_EQ(childPrivate.count(number(r.out, psz)), 0u) << psz << r.out;
    }
    EXPECT_EQ(number(r.out, "parent_first"), 280u);
    EXPECT_EQ(number(r.out, "c_position"), 4u);
    EXPECT_EQ(number(r.out, "c_write"), 1u);
    EXPECT_EQ(number(r.out, "parent_position"), 5u) << "the child moved the shared position";
    EXPECT_EQ(number(r.out, "c_records"), 5u) << "from the folder's first entry";
    EXPECT_EQ(number(r.out, "parent_rest"), 4u);
    EXPECT_EQ(number(r.out, "c_fchdir"), 0u);
    std::string cwd = os2test::field(r.out, "c_cwd");
    EXPECT_EQ(cwd.substr(cwd.size() < 2 ? 0 : cwd.size() - 2), "/d") << cwd;
}

// A fork child reads a directory descriptor from its first entry and can
// make it its current directory; a fork whose child stage or parent stage
// fails leaves the table unlocked, as a fork that works does.
TEST(FhInherit, AForkChildRestartsADirectoryDescriptor)
{
    diag::ChildRun r = diag::run("fh_inherit", "fork-dir", {});
    EXPECT_EQ(number(r.out, "child_bits"), 0xFu) << r.out << r.err;
    EXPECT_EQ(number(r.out, "made_in_child"), 1u);
    EXPECT_EQ(number(r.out, "parent_rest"), 4u);
    EXPECT_EQ(number(r.out, "table_free"), 1u);
    EXPECT_EQ(number(r.out, "gone_rmdir"), 0u);
    EXPECT_EQ(number(r.out, "gone_pid"), 0xFFFFFFFFu);
    EXPECT_NE(number(r.out, "gone_errno"), 0u);
    EXPECT_EQ(number(r.out, "gone_table_free"), 1u);
    EXPECT_EQ(number(r.out, "parent_fail_pid"), 0xFFFFFFFFu);
    EXPECT_EQ(number(r.out, "parent_fail_errno"), 5u);
    EXPECT_EQ(number(r.out, "parent_fail_table_free"), 1u);
}

namespace {

// The little-endian bytes of v, in hex.
std::string le(unsigned long long v, int cb)
{
    std::string hex;
    char sz[3];
    for (int i = 0; i < cb; i++, v >>= 8) {
        snprintf(sz, sizeof(sz), "%02llx", v & 0xFF);
        hex += sz;
    }
    return hex;
}

// The record a descriptor of the parent's table must have: flags, inode,
// device and the path's offset in the string area.
std::string expectedRecord(const std::string &line, unsigned long offPath)
{
    unsigned long long inode = std::stoull(line.substr(21, 16), nullptr, 16);
    return le(std::stoul(line.substr(6, 8), nullptr, 16), 4) + le(inode, 8) +
           le(std::stoul(line.substr(42, 8), nullptr, 16), 4) + le(offPath, 3);
}

// The offset in the string area the program listed for a path.
unsigned long offsetOf(const std::string &out, const std::string &path)
{
    size_t at = out.find(" " + path + "\n");
    return at == std::string::npos || at < 8 ? 0 : std::stoul(out.substr(at - 8, 8), nullptr, 16);
}

}  // namespace

// The bundles of a file with its path, a pipe and a folder, byte for
// byte, and the table a child builds from them; a bundle of a kind the
// child does not know is passed over.
TEST(FhInherit, AChildRebuildsItsTableFromThePackedBlock)
{
    for (const char *pszCase : {"good", "tree", "unknown"}) {
        SCOPED_TRACE(pszCase);
        diag::ChildRun r = diag::run("fh_inherit", std::string("block ") + pszCase, {});
        ASSERT_EQ(number(r.out, "child_result"), 0u) << r.out << r.err;
        std::set<unsigned long> parentPrivate, childPrivate;
        std::map<unsigned long, std::string> parent = table(r.out, "p", &parentPrivate);
        EXPECT_EQ(table(r.out, "k", &childPrivate), parent) << r.out;

        const std::string filePath = os2test::field(r.out, "file_path"), dirPath = os2test::field(r.out, "dir_path");
        const unsigned long fdFile = number(r.out, "file_fd"), fdPipe = number(r.out, "pipe_fd"),
                            fdDir = number(r.out, "dir_fd");
        EXPECT_EQ(number(r.out, "file_type"), 0xF4u);
        EXPECT_EQ(number(r.out, "pipe_type"), 0xF4u);
        EXPECT_EQ(number(r.out, "dir_type"), 0xD8u);
        EXPECT_EQ(offsetOf(r.out, filePath), 1u) << "after the area's leading NUL";
        EXPECT_EQ(offsetOf(r.out, dirPath), 1u + filePath.size() + 1u);
        EXPECT_EQ(os2test::field(r.out, "file_record").substr(0, 38), expectedRecord(parent[fdFile], 1));
        EXPECT_EQ(os2test::field(r.out, "pipe_record").substr(0, 38), expectedRecord(parent[fdPipe], 0));
        const bool fTree = !strcmp(pszCase, "tree");
        EXPECT_EQ(os2test::field(r.out, "dir_record"),
                  expectedRecord(parent[fdDir], offsetOf(r.out, dirPath)) + (fTree ? "01" : "00") + le(0, 4))
            << "inside or outside the Unix tree, at the first entry";

        EXPECT_EQ(os2test::field(r.out, "k path " + std::to_string(fdFile)), filePath);
        EXPECT_EQ(os2test::field(r.out, "k path " + std::to_string(fdDir)), dirPath);
        EXPECT_EQ(number(r.out, "k records " + std::to_string(fdDir)), 5u);
    }
}

// A block that points outside itself or breaks the format ends the child
// with the panic of the record's kind, and no descriptor of it is used.
TEST(FhInherit, ABadBlockEndsTheChildWithThePanic)
{
    struct Case {
        const char *pszCase, *pszText, *pszFd;
    } const aCases[] = {
        {"offset", "Failed to allocated inherited file handle! iFH=", "file_fd"},
        {"nul", "Failed to allocated inherited file handle! iFH=", "file_fd"},
        {"long", "Failed to allocated inherited file handle! iFH=", "file_fd"},
        {"count", "Failed to allocated inherited file handle! iFH=", "dir_fd"},
        {"noend", "Failed to allocated inherited file handle! iFH=0xffffffff", nullptr},
        {"dirpath", "Failed to allocated inherited directory handle! rc=0xffffffea iFH=", "dir_fd"},
        {"kind", "Failed to allocated inherited file handle! iFH=", "file_fd"},
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszCase);
        diag::ChildRun r = diag::run("fh_inherit", std::string("block ") + c.pszCase, {});
        EXPECT_EQ(number(r.out, "exec"), 0u) << r.out;
        EXPECT_EQ(number(r.out, "child_result"), 127u) << r.out << r.err;
        EXPECT_EQ(r.out.find("k fd="), std::string::npos) << r.out;
        std::string text = c.pszText;
        if (c.pszFd) {
            char sz[16];
            snprintf(sz, sizeof(sz), "0x%lx", number(r.out, c.pszFd));
            text += sz;
        }
        size_t at = r.err.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << r.err;
        EXPECT_NE(std::string("\r\n ").find(r.err[at + text.size()]), std::string::npos) << r.err;
        if (!strcmp(c.pszCase, "nul"))
            EXPECT_EQ(number(r.out, "nul_filled"), 1u);
    }
}
