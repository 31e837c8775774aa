// sysctl in a program of the runtime.
//   user        the CTL_USER constants and their errors
//   tree        every oid of the tree table: numbers, kind, format,
//               description and value; the walk's errors
//   names       name and name2oid, round trips and their limits
//   next        the next walk meets each leaf once, then ENOENT
//   os2         kern.boottime (printed for the driver), kern.bootfile,
//               hw.hw_model, hw.ncpus
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/sysctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../str/programs/checks.h"

namespace {

// sysctl with the result and errno in one value: 0, or the errno.
int call(const int *paiName, unsigned cName, void *pvOld, size_t *pcbOld, const void *pvNew = nullptr,
         size_t cbNew = 0)
{
    // Cleared first, so that a failure reports what this call set and not an errno left by an
    // earlier one.
    errno = 0;
    return sysctl(paiName, cName, pvOld, pcbOld, pvNew, cbNew) == 0 ? 0 : errno;
}

// The numbers of a dotted name (0.3); their count, or -errno.
int nameToOid(const char *pszName, int *paiOid, size_t cchName = size_t(-1))
{
    // The name travels in as the new value and the numbers come back as the old value.
    static const int s_aiMeta[] = {CTL_UNSPEC, CTL_SYSCTL_NAME2OID};
    // The call is told there is room for CTL_MAXNAME numbers, so each caller's array must be that
    // large, even for a name of one part.
    size_t cb = CTL_MAXNAME * sizeof(int);
    // A length given by the caller replaces strlen, which lets checkNames pass an empty name or
    // only the first part of a longer string.
    int rc = call(s_aiMeta, 2, paiOid, &cb, pszName, cchName == size_t(-1) ? strlen(pszName) : cchName);
    return rc ? -rc : int(cb / sizeof(int));
}

// The dotted name of numbers (0.1) into a buffer of 128 bytes; 0 or the errno.
int oidToName(const int *paiOid, int cOid, char *pszName)
{
    // The numbers asked about follow the two of the meta-node: for hw.machine, {6, 1}, the call
    // gets {0, 1, 6, 1} and a length of 4. The two extra places leave room for an oid of full
    // length.
    int aiName[CTL_MAXNAME + 2] = {CTL_UNSPEC, CTL_SYSCTL_NAME};
    memcpy(aiName + 2, paiOid, size_t(cOid) * sizeof(int));
    // The size is fixed here and not passed in, so a caller with a smaller buffer would be
    // overrun.
    size_t cb = 128;
    return call(aiName, unsigned(cOid + 2), pszName, &cb);
}

// A meta-node's answer about the oid of the numbers into pv; 0 or the errno.
int metaOf(int iMeta, const int *paiOid, int cOid, void *pv, size_t *pcb)
{
    // The layout is that of oidToName, but here the caller sets *pcb to the size of its buffer and
    // finds the length of the answer there afterwards.
    int aiName[CTL_MAXNAME + 2] = {CTL_UNSPEC, iMeta};
    memcpy(aiName + 2, paiOid, size_t(cOid) * sizeof(int));
    return call(aiName, unsigned(cOid + 2), pv, pcb);
}

void checkUser()
{
    struct Value {
        int iElement;
        int iValue;
    };
    static const Value s_aValues[] = {
        {USER_BC_BASE_MAX, 99},        {USER_BC_DIM_MAX, 2048},       {USER_BC_SCALE_MAX, 99},
        {USER_BC_STRING_MAX, 1000},    {USER_COLL_WEIGHTS_MAX, 0},    {USER_EXPR_NEST_MAX, 32},
        {USER_LINE_MAX, 2048},         {USER_RE_DUP_MAX, 32767},      {USER_POSIX2_VERSION, 199212},
        {USER_POSIX2_C_BIND, 0},       {USER_POSIX2_C_DEV, 0},        {USER_POSIX2_CHAR_TERM, 0},
        {USER_POSIX2_FORT_DEV, 0},     {USER_POSIX2_FORT_RUN, 0},     {USER_POSIX2_LOCALEDEF, 0},
        {USER_POSIX2_SW_DEV, 0},       {USER_POSIX2_UPE, 0},          {USER_STREAM_MAX, 14},
        {USER_TZNAME_MAX, 256},
    };
    for (const Value &v : s_aValues) {
        int aiName[2] = {CTL_USER, v.iElement};
        size_t cb = 0;
        // With no buffer the call only reports the size needed, so a cb of 0 on entry is no error.
        CHECK_EQ(call(aiName, 2, nullptr, &cb), 0);
        CHECK_EQ(cb, sizeof(int));
        // Many of the expected values are 0, so the start value of -1 shows whether the call wrote
        // anything.
        int iGot = -1;
        cb = sizeof(iGot);
        CHECK_EQ(call(aiName, 2, &iGot, &cb), 0);
        CHECK_EQ(iGot, v.iValue);
    }
    static const char s_szPath[] = "/@unixroot/usr/bin:/@unixroot/usr/sbin";
    int aiPath[2] = {CTL_USER, USER_CS_PATH};
    char szPath[64];
    size_t cb = 0;
    // The path has 38 characters; the reported size includes the terminator.
    CHECK(call(aiPath, 2, nullptr, &cb) == 0 && cb == 39);
    // One byte short of the size: the terminator no longer fits, and that alone must give ENOMEM.
    cb = 38;
    CHECK_EQ(call(aiPath, 2, szPath, &cb), ENOMEM);
    cb = sizeof szPath;
    CHECK(call(aiPath, 2, szPath, &cb) == 0 && cb == 39 && !strcmp(szPath, s_szPath));

    // USER_CS_PATH is 1 and USER_TZNAME_MAX is 20, so 21 and 0 are the first numbers outside the
    // range on either side.
    int aiBad[2] = {CTL_USER, 21};
    CHECK_EQ(call(aiBad, 2, szPath, &cb), EINVAL);
    aiBad[1] = 0;
    CHECK_EQ(call(aiBad, 2, szPath, &cb), EINVAL);
    // One array serves three calls: with length 2 it names a valid constant and tests the refused
    // write, with 3 and with 1 it has the wrong length for this level.
    int aiBase[3] = {CTL_USER, USER_BC_BASE_MAX, 1}, iNew = 5;
    CHECK_EQ(call(aiBase, 2, nullptr, nullptr, &iNew, sizeof iNew), EPERM);
    CHECK_EQ(call(aiBase, 3, szPath, &cb), EINVAL);
    // The length is checked before the name is read.
    CHECK_EQ(call(nullptr, 0, szPath, &cb), EINVAL);
    CHECK_EQ(call(aiBase, 1, szPath, &cb), EINVAL);
    int aiLong[25] = {CTL_USER, USER_BC_BASE_MAX};
    CHECK_EQ(call(aiLong, 25, szPath, &cb), EINVAL);
}

void checkTree()
{
    // Says how a row's value is read and which of iValue and pszValue counts. None leaves the
    // value out: nodes have none, some values depend on the machine or the time, and the user rows
    // are covered by checkUser.
    enum Value { None, Int, Str };
    struct Row {
        const char *pszName;
        int aiOid[2];       // 0 second number: the tree gives it (automatic)
        // Compared in full, flags and type together. Rows such as kern.boottime and hw.ncpus carry
        // no CTLTYPE bits, so only their format string tells what the value is.
        unsigned fKind;
        const char *pszFmt;
        const char *pszDescr;
        Value enmValue;
        int iValue;
        const char *pszValue;
    };
    static const Row s_aRows[] = {
        {"sysctl", {0}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Sysctl internal magic", None, 0, nullptr},
        {"kern", {1}, CTLTYPE_NODE | CTLFLAG_RW, "N", "High kernel, proc, limits &c", None, 0, nullptr},
        {"kern.argmax", {1, 8}, CTLTYPE_INT | CTLFLAG_RD, "I", "Maximum bytes of argument to execve(2)", Int, 32736, nullptr},
        {"kern.posix1version", {1, 17}, CTLTYPE_INT | CTLFLAG_RD, "I", "Version of POSIX attempting to comply to", Int, 200112, nullptr},
        {"kern.ngroups", {1, 18}, CTLTYPE_INT | CTLFLAG_RD, "I", "Maximum number of groups a user can belong to", Int, 16, nullptr},
        {"kern.job_control", {1, 19}, CTLTYPE_INT | CTLFLAG_RD, "I", "Whether job control is available", Int, 1, nullptr},
        {"kern.saved_ids", {1, 20}, CTLTYPE_INT | CTLFLAG_RD, "I", "Whether saved set-group/user ID is available", Int, 0, nullptr},
        {"kern.boottime", {1, 21}, CTLFLAG_RD, "S,timeval", "System boottime", None, 0, nullptr},
        {"kern.bootfile", {1, 26}, CTLFLAG_RD, "A", "Kernel file", Str, 0, "C:/OS2KRNL"},
        {"vm", {2}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Virtual memory", None, 0, nullptr},
        {"vfs", {3}, CTLTYPE_NODE | CTLFLAG_RW, "N", "File system", None, 0, nullptr},
        {"net", {4}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Network, (see socket.h)", None, 0, nullptr},
        {"debug", {5}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Debugging", None, 0, nullptr},
        {"debug.sizeof", {5, 0}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Sizeof various things", None, 0, nullptr},
        {"hw", {6}, CTLTYPE_NODE | CTLFLAG_RW, "N", "hardware", None, 0, nullptr},
        {"hw.machine", {6, 1}, CTLTYPE_STRING | CTLFLAG_RD, "A", "Machine", Str, 0, "i386"},
        {"hw.hw_model", {6, 2}, CTLFLAG_RD, "A", "Process model", None, 0, nullptr},
        {"hw.ncpus", {6, 3}, CTLFLAG_RD, "UI", "number of cpus", None, 0, nullptr},
        {"hw.byteorder", {6, 4}, CTLTYPE_INT | CTLFLAG_RD, "I", "System byte order", Int, 1234, nullptr},
        {"hw.pagesize", {6, 7}, CTLTYPE_INT | CTLFLAG_RD, "I", "System memory page size", Int, 4096, nullptr},
        {"hw.machine_arch", {6, 11}, CTLTYPE_STRING | CTLFLAG_RD, "A", "Machine arch", Str, 0, "i386"},
        {"machdep", {7}, CTLTYPE_NODE | CTLFLAG_RW, "N", "machine dependent", None, 0, nullptr},
        {"user", {8}, CTLTYPE_NODE | CTLFLAG_RW, "N", "user-level", None, 0, nullptr},
        {"os2", {9}, CTLTYPE_NODE | CTLFLAG_RW, "N", "os2", None, 0, nullptr},
        {"p1003_1b", {10}, CTLTYPE_NODE | CTLFLAG_RW, "N", "p1003_1b, (see p1003_1b.h)", None, 0, nullptr},
        {"compat", {0}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Compatibility code", None, 0, nullptr},
        {"security", {0}, CTLTYPE_NODE | CTLFLAG_RW, "N", "Security", None, 0, nullptr},
        {"user.cs_path", {8, 1}, CTLTYPE_STRING | CTLFLAG_RD, "A", "PATH that finds all the standard utilities", None, 0, nullptr},
        {"user.tzname_max", {8, 20}, CTLTYPE_INT | CTLFLAG_RD, "I", "Min Maximum number of types supported for timezone names", None, 0, nullptr},
    };
    for (const Row &r : s_aRows) {
        int aiOid[CTL_MAXNAME];
        int cOid = nameToOid(r.pszName, aiOid);
        // No name in the table has more than one dot, so a dot means two numbers and no dot means
        // one.
        const int cWant = strchr(r.pszName, '.') ? 2 : 1;
        CHECK_EQ_IN(cOid, cWant, r.pszName);
        // With a wrong count the array may hold unset numbers, so the rest of the row is skipped
        // once the failure is recorded.
        if (cOid != cWant)
            continue;
        // These three have no fixed number, and the 0 in their row is only a placeholder. Their
        // last number must be 256 or more; the ones before it are still compared, so debug.sizeof
        // must begin with 5.
        bool fAuto = !strcmp(r.pszName, "compat") || !strcmp(r.pszName, "security") ||
                     !strcmp(r.pszName, "debug.sizeof");
        for (int i = 0; i < cOid; ++i)
            CHECK_IN(fAuto && i == cOid - 1 ? aiOid[i] >= 256 : aiOid[i] == r.aiOid[i], r.pszName);
        // The answer is the kind in four bytes, then the format string with its terminator. For
        // "I" that makes 4 + 1 + 1 = 6 bytes.
        char achFmt[64];
        size_t cb = sizeof achFmt;
        CHECK_EQ_IN(metaOf(CTL_SYSCTL_OIDFMT, aiOid, cOid, achFmt, &cb), 0, r.pszName);
        // Copied out because a char array need not be aligned for an unsigned.
        unsigned fKind;
        memcpy(&fKind, achFmt, sizeof fKind);
        CHECK_EQ_IN(fKind, r.fKind, r.pszName);
        CHECK_IN(cb == 4 + strlen(r.pszFmt) + 1 && !strcmp(achFmt + 4, r.pszFmt), r.pszName);
        char szDescr[128];
        cb = sizeof szDescr;
        CHECK_IN(metaOf(CTL_SYSCTL_OIDDESCR, aiOid, cOid, szDescr, &cb) == 0 && !strcmp(szDescr, r.pszDescr),
                 r.pszName);
        if (r.enmValue == Int) {
            int iGot = -1;
            cb = sizeof iGot;
            CHECK_IN(call(aiOid, unsigned(cOid), &iGot, &cb) == 0 && cb == 4 && iGot == r.iValue, r.pszName);
        } else if (r.enmValue == Str) {
            char sz[64];
            cb = sizeof sz;
            CHECK_IN(call(aiOid, unsigned(cOid), sz, &cb) == 0 && cb == strlen(r.pszValue) + 1 && !strcmp(sz, r.pszValue),
                     r.pszName);
        }
    }

    // The walk's errors.
    int aiName[3] = {CTL_KERN, KERN_ARGMAX, 1}, iGot = 0;
    // Each call both reads and writes cb. The first one leaves it at 4, so the later calls can use
    // it again without a reset.
    size_t cb = sizeof iGot;
    CHECK(call(aiName, 2, &iGot, &cb) == 0 && iGot == 32736);
    CHECK_EQ(call(aiName, 3, &iGot, &cb), ENOTDIR);
    CHECK_EQ(call(aiName, 2, nullptr, nullptr, &iGot, sizeof iGot), EPERM);
    // KERN_ARGMAX gives way to a number that kern does not have. A missing entry is ENOENT, while
    // going on below a leaf was ENOTDIR above.
    aiName[1] = 99;
    CHECK_EQ(call(aiName, 2, &iGot, &cb), ENOENT);
    // Of full length although only two numbers come back, because nameToOid offers the call
    // CTL_MAXNAME places.
    int aiSizeof[CTL_MAXNAME];
    CHECK_EQ(nameToOid("debug.sizeof", aiSizeof), 2);
    CHECK_EQ(call(aiSizeof, 2, &iGot, &cb), EISDIR);
    // The size alone; a buffer too small keeps what fitted and says how much.
    int aiMachine[2] = {CTL_HW, HW_MACHINE};
    // The answer is 5: the four characters of "i386" and the terminator.
    cb = 0;
    CHECK(call(aiMachine, 2, nullptr, &cb) == 0 && cb == 5);
    // The x bytes show how far the call writes: with room for 2 bytes it stores "i3", leaves the
    // rest alone and reports 2.
    char sz[8] = "xxxxxxx";
    cb = 2;
    CHECK(call(aiMachine, 2, sz, &cb) == ENOMEM && cb == 2 && !memcmp(sz, "i3xx", 4));
    // Without a length the buffer counts as having no room, so this is ENOMEM and not a plain
    // success.
    CHECK_EQ(call(aiMachine, 2, sz, nullptr), ENOMEM);
}

void checkNames()
{
    struct Trip {
        const char *pszName;
        int cOid;
        // Only the first cOid numbers are compared; the rest are zeros from the initialiser.
        int aiOid[3];
    };
    static const Trip s_aTrips[] = {
        {"hw.machine", 2, {6, 1}}, {"kern.argmax", 2, {1, 8}}, {"kern", 1, {1}}, {"sysctl.name2oid", 2, {0, 3}},
        {"user.tzname_max", 2, {8, 20}},
    };
    char szName[128];
    for (const Trip &t : s_aTrips) {
        int aiOid[CTL_MAXNAME];
        CHECK_EQ_IN(nameToOid(t.pszName, aiOid), t.cOid, t.pszName);
        CHECK_IN(!memcmp(aiOid, t.aiOid, size_t(t.cOid) * sizeof(int)), t.pszName);
        // The way back starts from the numbers of the table and not from those just looked up, so
        // an error in one direction cannot cancel one in the other.
        CHECK_IN(oidToName(t.aiOid, t.cOid, szName) == 0 && !strcmp(szName, t.pszName), t.pszName);
    }
    // Numbers the tree does not know still get a name. The known part is spelled out and the rest
    // stays decimal: {6, 77} gives "hw.77", {6, 1, 5} goes past a leaf and gives "hw.machine.5",
    // and {99, 3} is unknown from the start.
    static const int s_aiUnknown[] = {6, 77}, s_aiDeep[] = {6, 1, 5}, s_aiNone[] = {99, 3};
    CHECK(oidToName(s_aiUnknown, 2, szName) == 0 && !strcmp(szName, "hw.77"));
    CHECK(oidToName(s_aiDeep, 3, szName) == 0 && !strcmp(szName, "hw.machine.5"));
    CHECK(oidToName(s_aiNone, 2, szName) == 0 && !strcmp(szName, "99.3"));

    int aiOid[CTL_MAXNAME];
    // One dot at the end is accepted and adds no number, but a lone dot, as tested below, names
    // nothing.
    CHECK_EQ(nameToOid("hw.machine.", aiOid), 2);
    CHECK(aiOid[0] == 6 && aiOid[1] == 1);
    CHECK_EQ(nameToOid("hw.nothere", aiOid), -ENOENT);
    CHECK_EQ(nameToOid("hw.machine.x", aiOid), -ENOENT);
    CHECK_EQ(nameToOid("", aiOid, 0), -ENOENT);
    CHECK_EQ(nameToOid(".", aiOid), -ENOENT);
    char szLong[261];
    memset(szLong, 'a', 260);
    szLong[260] = '\0';
    // The limit lies between these two calls: 260 characters are too long, while the first 259 of
    // the same string are looked up and simply not found.
    CHECK_EQ(nameToOid(szLong, aiOid), -ENAMETOOLONG);
    CHECK_EQ(nameToOid(szLong, aiOid, 259), -ENOENT);
    // name2oid takes its name from anybody.
    int pid = fork();
    // The user id is changed only in the child, so the checks that follow in the parent keep
    // theirs. The child has its own copy of the failure count, so it reports through its exit
    // status and leaves at once by DosExit.
    if (pid == 0)
        DosExit(EXIT_PROCESS, setuid(100) == 0 && nameToOid("hw.pagesize", aiOid) == 2 && aiOid[1] == HW_PAGESIZE ? 0 : 1);
    int iStatus = -1;
    CHECK(pid > 0 && waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
}

void checkNext()
{
    // A selection, not the whole tree; the count after the loop covers the leaves not named here.
    static const char *const s_apszLeaves[] = {
        "sysctl.name", "sysctl.next", "sysctl.name2oid", "sysctl.oidfmt", "sysctl.oiddescr", "kern.argmax",
        "kern.boottime", "kern.bootfile", "hw.machine", "hw.hw_model", "hw.ncpus", "hw.byteorder",
        "hw.pagesize", "hw.machine_arch", "user.cs_path", "user.bc_base_max", "user.tzname_max",
    };
    bool afSeen[sizeof s_apszLeaves / sizeof s_apszLeaves[0]] = {};
    // The array is question and answer at once: each leaf found overwrites the one asked about,
    // from index 2 on. The walk starts with a length of 2, an empty oid, which asks for the first
    // leaf.
    int aiName[CTL_MAXNAME + 2] = {CTL_UNSPEC, CTL_SYSCTL_NEXT};
    int cName = 2, cLeaves = 0, rc;
    char aszSeen[64][32];
    for (;;) {
        // Set anew on each turn, because the call has replaced it with the length of its answer.
        size_t cb = CTL_MAXNAME * sizeof(int);
        rc = call(aiName, unsigned(cName), aiName + 2, &cb);
        // The loop ends on an error of whatever kind; the check after it demands that it was
        // ENOENT.
        if (rc)
            break;
        // An answer of 8 bytes, two numbers, makes the next question 4 numbers long.
        cName = 2 + int(cb / sizeof(int));
        char szName[128];
        CHECK_EQ(oidToName(aiName + 2, cName - 2, szName), 0);
        for (int i = 0; i < cLeaves; ++i)
            CHECK_IN(strcmp(aszSeen[i], szName), szName);  // each leaf once
        // The table holds 64 names of up to 31 characters. If the walk finds more, the count stays
        // at 64 and the check below still fails.
        if (cLeaves < 64)
            snprintf(aszSeen[cLeaves++], sizeof aszSeen[0], "%s", szName);
        for (size_t i = 0; i < sizeof s_apszLeaves / sizeof s_apszLeaves[0]; ++i)
            afSeen[i] |= !strcmp(szName, s_apszLeaves[i]);
        CHECK_IN(strcmp(szName, "kern") && strcmp(szName, "debug.sizeof"), szName);  // nodes are not leaves
    }
    CHECK_EQ(rc, ENOENT);
    // The leaves of sysctl, kern, hw and user in that order, 38 in all. A leaf added to the tree
    // must be counted here; the 20 of user are the 19 constants in checkUser and the path.
    CHECK_EQ(cLeaves, 5 + 7 + 6 + 20);
    // The elements are bools of one byte, so the size of the array is also its count.
    for (size_t i = 0; i < sizeof afSeen; ++i)
        CHECK_IN(afSeen[i], s_apszLeaves[i]);
}

void checkOs2()
{
    int aiBoot[2] = {CTL_KERN, KERN_BOOTTIME};
    struct timeval tvBoot = {}, tvNow;
    size_t cb = sizeof tvBoot;
    CHECK(call(aiBoot, 2, &tvBoot, &cb) == 0 && cb == 8);
    gettimeofday(&tvNow, nullptr);
    ULONG msUp = 0;
    // The milliseconds since the system started. Taken from the time of day, they give the boot
    // time to compare with.
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &msUp, sizeof msUp);
    long long llBoot = tvBoot.tv_sec * 1000LL + tvBoot.tv_usec / 1000;
    long long llWant = tvNow.tv_sec * 1000LL + tvNow.tv_usec / 1000 - msUp;
    // Whole seconds, from a time of day that may lag by ten milliseconds.
    CHECK(llBoot <= llWant + 20 && llWant - llBoot < 1020);
    CHECK_EQ(tvBoot.tv_usec, 0);
    printf("boottime=%ld.%06ld\n", long(tvBoot.tv_sec), long(tvBoot.tv_usec));

    char sz[32];
    int aiFile[2] = {CTL_KERN, KERN_BOOTFILE};
    cb = sizeof sz;
    CHECK(call(aiFile, 2, sz, &cb) == 0 && !strcmp(sz, "C:/OS2KRNL") && cb == 11);

    // The vendor string fills three of the four elements, 12 bytes without a terminator. The
    // fourth stays zero and ends the string for strcmp.
    unsigned auVendor[4] = {};
    unsigned uMax;
    // Function 0 returns the vendor string in the order EBX, EDX, ECX, hence the order of the
    // outputs. uMax is not used further, but EAX is overwritten and has to be named as an output.
    __asm__ __volatile__("cpuid" : "=a"(uMax), "=b"(auVendor[0]), "=d"(auVendor[1]), "=c"(auVendor[2]) : "a"(0));
    int aiModel[2] = {CTL_HW, HW_MODEL};
    cb = sizeof sz;
    // The 12 characters of the vendor string and the terminator make 13.
    CHECK(call(aiModel, 2, sz, &cb) == 0 && !strcmp(sz, reinterpret_cast<char *>(auVendor)) && cb == 13);

    int aiCpus[2] = {CTL_HW, HW_NCPU};
    unsigned uCpus = 0;
    cb = sizeof uCpus;
    CHECK(call(aiCpus, 2, &uCpus, &cb) == 0 && long(uCpus) == sysconf(_SC_NPROCESSORS_ONLN) && uCpus >= 1);
}

const CheckGroup s_aGroups[] = {
    {"user", checkUser}, {"tree", checkTree}, {"names", checkNames}, {"next", checkNext}, {"os2", checkOs2},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
