// The preloader client against a test server, in real processes.
#include <unistd.h>

#include <filesystem>

#include "../sys/run_program.h"

using diag::number;

namespace {

const unsigned long kFail = 0xFFFFFFFFul;

// The OS/2 name of a host folder: drive C: is the host's root.
std::string os2Name(const std::string &hostPath)
{
    std::string s = "C:" + hostPath;
    for (char &ch : s)
        if (ch == '/')
            ch = '\\';
    return s;
}

}  // namespace

// With no server beside the library or along PATH's absolute folders, a
// load fails and starts nothing, not even the "ylxload.exe" in the current
// directory or a relative PATH entry.
TEST(Preloader, APlantedServerNeverStarts)
{
    std::filesystem::copy_file(YLXLOAD_SERVER, "ylxload.exe", std::filesystem::copy_options::overwrite_existing);
    diag::ChildRun r = diag::run("ylxload_client", "planted", {"PATH=.;C:\\nowhere"});
    EXPECT_EQ(number(r.out, "this"), kFail) << r.out << r.err;
    EXPECT_EQ(number(r.out, "connect"), kFail);
    EXPECT_EQ(number(r.out, "pipe"), 0u);
}

TEST(Preloader, LoadListUnloadAndStop)
{
    std::string dir = std::filesystem::path(YLXLOAD_SERVER).parent_path();
    diag::ChildRun r = diag::run("ylxload_client", "session", {"PATH=C:\\nowhere;" + os2Name(dir)});
    EXPECT_EQ(number(r.out, "minus2"), kFail) << r.out << r.err;
    EXPECT_EQ(number(r.out, "stop_none"), kFail);
    EXPECT_EQ(number(r.out, "list_none"), kFail);
    EXPECT_EQ(number(r.out, "pipe_before"), 0u) << "nothing started without a load";
    EXPECT_EQ(number(r.out, "load"), 0u);
    EXPECT_EQ(number(r.out, "pipe_after"), 1u);
    EXPECT_EQ(number(r.out, "load259"), 0u);
    EXPECT_EQ(number(r.out, "load260"), kFail);
    EXPECT_EQ(number(r.out, "list_start"), 0u);
    EXPECT_EQ(number(r.out, "list_end"), 1u);
    EXPECT_EQ(number(r.out, "entries"), 2u);
    EXPECT_EQ(number(r.out, "self_listed"), 1u) << "a path cut to the buffer and terminated";
    EXPECT_EQ(number(r.out, "long_listed"), 5u);
    EXPECT_EQ(number(r.out, "disconnect_after_list"), kFail) << "the end gave the level back";
    EXPECT_EQ(number(r.out, "connect1"), 0u);
    EXPECT_EQ(number(r.out, "connect2"), 0u);
    EXPECT_EQ(number(r.out, "disconnect1"), 0u);
    EXPECT_EQ(number(r.out, "disconnect2"), kFail) << "one disconnect closes";
    EXPECT_EQ(number(r.out, "unload"), 0u);
    EXPECT_EQ(number(r.out, "left"), 1u);
    EXPECT_EQ(number(r.out, "stop"), 0u);
}
