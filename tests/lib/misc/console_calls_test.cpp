// The console and miscellaneous front ends in programs of the runtime.
#include "misc_program.h"

TEST(ConsoleCalls, LoginNameFromTheEnvironment)
{
    struct Case {
        const char *want;
        std::vector<std::string> env;
    };
    for (const Case &c : {Case{"tom", {"USER=tom"}}, Case{"ann", {"LOGNAME=ann", "USER=tom"}}, Case{"-", {}},
                          Case{"root", {"LOGNAME=root"}}, Case{"abcdefghij", {"LOGNAME=abcdefghij"}}}) {
        SCOPED_TRACE(c.want);
        misc::expectChecksPass("console_calls", std::string("login ") + c.want, c.env);
    }
}

TEST(ConsoleCalls, PerrorWritesThePrefixAndTheText)
{
    diag::ChildRun r = diag::runClean("console_calls", "perror");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "x: No such file or directory\nNo such file or directory\nNo such file or directory\n"
                     "y: Unknown error 200\nz: Inappropriate file type or format\nz: Identifier removed\n"
                     "z: Value too large to be stored in data type\nz: Illegal byte sequence\n");
}

TEST(ConsoleCalls, NodesLinksAndOwners) { misc::expectChecksPass("console_calls", "nodes"); }

TEST(ConsoleCalls, PasswordsFromAPipe)
{
    diag::ChildRun r = diag::runClean("console_calls", "getpass");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Password: \r\nAgain: \r\n\r\n");
}
