// The sysctl tree of the library: the top-level nodes, the constant leaves
// of kern and hw, and the user leaves (which sysctl answers from the same
// constants without the tree).
#include "misc/sysctl_internal.h"

namespace corvx0 {

// Registers constant leaves under kern, hw and user, together with the nodes they hang from. The
// table supplies the descriptions of the user leaves and the values of the integer ones. Its rows
// are found by position, so row n must belong to the USER_ constant with the value n: row 8, for
// example, is line_max with 2048. Row 0 is a filler, and a row inserted or dropped in the middle
// would give the later leaves their neighbours' values. The cs_path row keeps 0 because its value
// is a string, held in g_szUserCsPath.
constexpr UserValue g_aUserValues[USER_MAXID] = {
    {nullptr, 0, nullptr},
    {"cs_path", 0, "PATH that finds all the standard utilities"},
    {"bc_base_max", 99, "Max ibase/obase values in bc(1)"},
    {"bc_dim_max", 2048, "Max array size in bc(1)"},
    {"bc_scale_max", 99, "Max scale value in bc(1)"},
    {"bc_string_max", 1000, "Max string length in bc(1)"},
    {"coll_weights_max", 0, "Maximum number of weights assigned to an LC_COLLATE locale entry"},
    {"expr_nest_max", 32, "Maximum number of expressions nested in expr(1)"},
    {"line_max", 2048, "Max length (bytes) of a text-processing utility's input line"},
    {"re_dup_max", 32767, "Maximum number of repeats of a regexp permitted"},
    {"posix2_version", 199212, "The version of POSIX 1003.2 with which the system attempts to comply"},
    {"posix2_c_bind", 0, "Whether C development supports the C bindings option"},
    {"posix2_c_dev", 0, "Whether system supports the C development utilities option"},
    {"posix2_char_term", 0, "Whether system supports at least one terminal type capable of all operations"},
    {"posix2_fort_dev", 0, "Whether system supports FORTRAN development utilities"},
    {"posix2_fort_run", 0, "Whether system supports FORTRAN runtime utilities"},
    {"posix2_localedef", 0, "Whether system supports creation of locales"},
    {"posix2_sw_dev", 0, "Whether system supports software development utilities"},
    {"posix2_upe", 0, "Whether system supports the user portability utilities"},
    {"stream_max", 14, "Min Maximum number of streams a process may have open at one time"},
    {"tzname_max", 256, "Min Maximum number of types supported for timezone names"},
};

}  // namespace corvx0

// Root of the tree: the list for the nodes below that leave their parent argument empty.
struct sysctl_oid_list sysctl__children;

// The top level (registered first, in the order of their C names).
CORVX0_SYSCTL_NODE(1, , 0, sysctl, CTLFLAG_RW, nullptr, "Sysctl internal magic");
CORVX0_SYSCTL_NODE(1, , CTL_KERN, kern, CTLFLAG_RW, nullptr, "High kernel, proc, limits &c");
CORVX0_SYSCTL_NODE(1, , CTL_VM, vm, CTLFLAG_RW, nullptr, "Virtual memory");
CORVX0_SYSCTL_NODE(1, , CTL_VFS, vfs, CTLFLAG_RW, nullptr, "File system");
CORVX0_SYSCTL_NODE(1, , CTL_NET, net, CTLFLAG_RW, nullptr, "Network, (see socket.h)");
CORVX0_SYSCTL_NODE(1, , CTL_DEBUG, debug, CTLFLAG_RW, nullptr, "Debugging");
CORVX0_SYSCTL_NODE(1, , CTL_HW, hw, CTLFLAG_RW, nullptr, "hardware");
CORVX0_SYSCTL_NODE(1, , CTL_MACHDEP, machdep, CTLFLAG_RW, nullptr, "machine dependent");
CORVX0_SYSCTL_NODE(1, , CTL_USER, user, CTLFLAG_RW, nullptr, "user-level");
CORVX0_SYSCTL_NODE(1, , CTL_OS2, os2, CTLFLAG_RW, nullptr, "os2");
CORVX0_SYSCTL_NODE(1, , CTL_P1003_1B, p1003_1b, CTLFLAG_RW, nullptr, "p1003_1b, (see p1003_1b.h)");
// compat and security have no CTL_ constant. -1 is what BSD's sys/sysctl.h calls OID_AUTO, so
// callers should look these nodes up by name and not rely on a number.
CORVX0_SYSCTL_NODE(1, , -1, compat, CTLFLAG_RW, nullptr, "Compatibility code");
CORVX0_SYSCTL_NODE(1, , -1, security, CTLFLAG_RW, nullptr, "Security");

// Level 2 instead of 1, because the parent is the debug node and not the root. The name is a C++
// keyword, which works only while the macro pastes or stringizes it and never uses it as an
// identifier of its own.
CORVX0_SYSCTL_NODE(2, _debug, -1, sizeof, CTLFLAG_RW, nullptr, "Sizeof various things");

CORVX0_SYSCTL_INT_CONST(_kern, KERN_ARGMAX, argmax, 32736, "Maximum bytes of argument to execve(2)");
// Year and month of the standard, as in _POSIX_VERSION: 200112 is December 2001.
CORVX0_SYSCTL_INT_CONST(_kern, KERN_POSIX1, posix1version, 200112, "Version of POSIX attempting to comply to");
CORVX0_SYSCTL_INT_CONST(_kern, KERN_NGROUPS, ngroups, 16, "Maximum number of groups a user can belong to");
// This leaf and saved_ids are yes/no answers: 1 means available, 0 means not.
CORVX0_SYSCTL_INT_CONST(_kern, KERN_JOB_CONTROL, job_control, 1, "Whether job control is available");
CORVX0_SYSCTL_INT_CONST(_kern, KERN_SAVED_IDS, saved_ids, 0, "Whether saved set-group/user ID is available");

// uname() reports the same "i386" as its machine field, so a change here belongs there too.
CORVX0_SYSCTL_STRING_CONST(_hw, HW_MACHINE, machine, "i386", "Machine");
// Digits in the notation of endian.h: 1234 is little-endian, the lowest-order byte at the lowest
// address.
CORVX0_SYSCTL_INT_CONST(_hw, HW_BYTEORDER, byteorder, 1234, "System byte order");
CORVX0_SYSCTL_INT_CONST(_hw, HW_PAGESIZE, pagesize, 4096, "System memory page size");
CORVX0_SYSCTL_STRING_CONST(_hw, HW_MACHINE_ARCH, machine_arch, "i386", "Machine arch");

// The user leaves, named and described by the table.
#define CORVX0_SYSCTL_USER_INT(nbr, name)                                                                   \
    CORVX0_SYSCTL_OID(_user, nbr, name, CTLTYPE_INT | CTLFLAG_RD, nullptr, corvx0::g_aUserValues[nbr].iValue, \
                      corvx0::sysctlHandleInt, "I", corvx0::g_aUserValues[nbr].pszDescr)

// Written out because the integer macro cannot carry a string. The size comes from sizeof, so
// g_szUserCsPath must stay an array; with a pointer it would be the size of the pointer. The
// const_cast only suits the parameter type, and the leaf is registered with CTLFLAG_RD alone.
CORVX0_SYSCTL_OID(_user, USER_CS_PATH, cs_path, CTLTYPE_STRING | CTLFLAG_RD, const_cast<char *>(corvx0::g_szUserCsPath),
                  sizeof(corvx0::g_szUserCsPath), corvx0::sysctlHandleString, "A",
                  corvx0::g_aUserValues[USER_CS_PATH].pszDescr);
// The number picks both the leaf's identifier and its table row, while the name is given
// separately and not compared with the row's own. A mismatched pair would therefore compile and
// publish another leaf's value.
CORVX0_SYSCTL_USER_INT(USER_BC_BASE_MAX, bc_base_max);
CORVX0_SYSCTL_USER_INT(USER_BC_DIM_MAX, bc_dim_max);
CORVX0_SYSCTL_USER_INT(USER_BC_SCALE_MAX, bc_scale_max);
CORVX0_SYSCTL_USER_INT(USER_BC_STRING_MAX, bc_string_max);
CORVX0_SYSCTL_USER_INT(USER_COLL_WEIGHTS_MAX, coll_weights_max);
CORVX0_SYSCTL_USER_INT(USER_EXPR_NEST_MAX, expr_nest_max);
CORVX0_SYSCTL_USER_INT(USER_LINE_MAX, line_max);
CORVX0_SYSCTL_USER_INT(USER_RE_DUP_MAX, re_dup_max);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_VERSION, posix2_version);
// From here to posix2_upe the rows hold 0, which reports the option as not supported.
CORVX0_SYSCTL_USER_INT(USER_POSIX2_C_BIND, posix2_c_bind);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_C_DEV, posix2_c_dev);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_CHAR_TERM, posix2_char_term);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_FORT_DEV, posix2_fort_dev);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_FORT_RUN, posix2_fort_run);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_LOCALEDEF, posix2_localedef);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_SW_DEV, posix2_sw_dev);
CORVX0_SYSCTL_USER_INT(USER_POSIX2_UPE, posix2_upe);
CORVX0_SYSCTL_USER_INT(USER_STREAM_MAX, stream_max);
CORVX0_SYSCTL_USER_INT(USER_TZNAME_MAX, tzname_max);
