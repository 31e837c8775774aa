// The credential, group-list and process-group front ends in a program of
// the runtime, first as root, then in a forked child that gave up root
// with setuid(100).
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

// -1 and errno, as a failing call gives them.
#define CHECK_FAILS(call, iErrno)     \
    do {                              \
        errno = 0;                    \
        CHECK_EQ((call), -1);         \
        CHECK_EQ(errno, (iErrno));    \
    } while (0)

// Runs once as root and again in the child after setuid(100), with the same expected results, so
// nothing here may depend on the user id.
void checkProcessGroups()
{
    CHECK_EQ(getpgid(0), getpgrp());
    CHECK_EQ(getpgid(getpid()), getpgrp());
    CHECK(getsid(0) > 0);
    CHECK_FAILS(getpgid(getppid()), EACCES);
    CHECK_FAILS(getsid(getppid()), EACCES);
    CHECK_FAILS(setpgid(0, 0), ENOSYS);
    CHECK_FAILS(setsid(), EPERM);
}

void checkAsRoot()
{
    CHECK_EQ(getuid(), 0u);
    CHECK_EQ(geteuid(), 0u);
    CHECK_EQ(seteuid(0), 0);
    // An id of -1 means leave it as it is, so the group id read next is still 0.
    CHECK_EQ(setresgid(gid_t(-1), gid_t(-1), gid_t(-1)), 0);
    CHECK_EQ(getgid(), 0u);
    CHECK_EQ(setregid(5, 6), 0);
    CHECK_EQ(getgid(), 5u);
    CHECK_EQ(getegid(), 6u);
    CHECK_EQ(setrgid(7), 0);
    CHECK_EQ(getgid(), 7u);
    CHECK_EQ(setegid(8), 0);
    CHECK_EQ(getegid(), 8u);
    // For root this sets the real and effective ids together, bringing 7 and 8 back to 0 before
    // the fork.
    CHECK_EQ(setgid(0), 0);
    CHECK_EQ(getgid(), 0u);
    CHECK_EQ(getegid(), 0u);
    CHECK_EQ(setreuid(0, 0), 0);
    CHECK_EQ(setruid(0), 0);
    checkProcessGroups();

    // The group list.
    gid_t aGroups[10] = {};
    CHECK_EQ(getgroups(10, aGroups), 0);
    const gid_t aSet[3] = {10, 20, 30};
    CHECK_EQ(setgroups(3, aSet), 0);
    CHECK_EQ(getgroups(0, nullptr), 3);
    CHECK_EQ(getgroups(10, aGroups), 3);
    // The fourth element keeps its initial 0, which shows that only three entries were written.
    CHECK(aGroups[0] == 10 && aGroups[1] == 20 && aGroups[2] == 30 && aGroups[3] == 0);
    gid_t aShort[3] = {99, 99, 99};
    // A short array gets the first two ids and a return value of 2, not an error; the 99 behind
    // them must survive.
    CHECK_EQ(getgroups(2, aShort), 2);
    CHECK(aShort[0] == 10 && aShort[1] == 20 && aShort[2] == 99);
    CHECK_FAILS(getgroups(-1, aGroups), EINVAL);
    CHECK_FAILS(setgroups(-1, aSet), EINVAL);
    CHECK_FAILS(setgroups(0x40000000, aSet), EINVAL);
    // The refused calls above must have left the list of three in place.
    CHECK_EQ(getgroups(0, nullptr), 3);
    CHECK_EQ(setgroups(0, nullptr), 0);
    CHECK_EQ(getgroups(0, nullptr), 0);
    // The list is filled again because the child inherits it and counts three entries after its
    // own setgroups is refused.
    CHECK_EQ(setgroups(3, aSet), 0);

    int pid = fork();
    if (pid == 0) {
        // A child that gave up root may not take it back.
        CHECK_EQ(setuid(100), 0);
        CHECK_EQ(getuid(), 100u);
        CHECK_EQ(geteuid(), 100u);
        CHECK_FAILS(seteuid(0), EPERM);
        CHECK_FAILS(setuid(0), EPERM);
        CHECK_FAILS(setresuid(0, 0, 0), EPERM);
        CHECK_FAILS(setgid(5), EPERM);
        CHECK_EQ(seteuid(100), 0);
        CHECK_FAILS(setgroups(1, aSet), EPERM);
        CHECK_EQ(getgroups(10, aGroups), 3);
        checkProcessGroups();
        // The child must end here, or it would run on into the parent's checks; its failures reach
        // the parent through the exit code.
        DosExit(EXIT_PROCESS, ULONG(gcFailed));
    }
    CHECK(pid > 0);
    CHECK_FAILS(getpgid(pid), EACCES);
    // Starting at -1 keeps a status that was never written from passing as a clean exit.
    int iStatus = -1;
    CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
    CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
}

const CheckGroup s_aGroups[] = {
    {"root", checkAsRoot},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
