// The sysctl tree inside the library: how its oids are declared, the
// handlers of the common kinds, and the copies in and out of a request.
//
// Every oid is a static record that goes into the link-time set
// __libc_sysctl_set__; the tree is built from the set the first time a
// request needs it. An oid's C name follows its path: sysctl__kern_argmax
// for kern.argmax, whose parent's child list is sysctl__kern_children.
#pragma once

#include <stddef.h>
#include <sys/sysctl.h>

#define CORVX0_SYSCTL_SECTION(key, name) ".libc_set.__libc_sysctl_set__." #key "." #name

// The entry of the oid record `rec` in the set; key orders the
// registration (nodes of the top level first).
#define CORVX0_SYSCTL_ENTRY(key, rec)                                                                         \
    static struct sysctl_oid *const rec##_entry                                                               \
        __attribute__((__used__, __section__(CORVX0_SYSCTL_SECTION(key, rec)))) = &rec

// A node with children (and a handler when it answers the rest of a name
// itself). parent is the parent's path token: empty for the top level,
// _kern below kern.
#define CORVX0_SYSCTL_NODE(key, parent, nbr, name, access, handler, descr)                                    \
    struct sysctl_oid_list sysctl_##parent##_##name##_children;                                               \
    struct sysctl_oid sysctl_##parent##_##name = {&sysctl_##parent##_children, nullptr, (nbr),                \
                                                  CTLTYPE_NODE | (access), &sysctl_##parent##_##name##_children, \
                                                  0, #name, (handler), "N", 0, (descr)};                        \
    CORVX0_SYSCTL_ENTRY(key, sysctl_##parent##_##name)

// A leaf: its kind, its two arguments, its handler and format.
#define CORVX0_SYSCTL_OID(parent, nbr, name, kind, arg1, arg2, handler, fmt, descr)                            \
    struct sysctl_oid sysctl_##parent##_##name = {&sysctl_##parent##_children, nullptr, (nbr), (kind), (arg1), \
                                                  (arg2), #name, (handler), (fmt), 0, (descr)};               \
    CORVX0_SYSCTL_ENTRY(2, sysctl_##parent##_##name)

// A read-only integer leaf with a constant value.
#define CORVX0_SYSCTL_INT_CONST(parent, nbr, name, value, descr)                                               \
    CORVX0_SYSCTL_OID(parent, nbr, name, CTLTYPE_INT | CTLFLAG_RD, nullptr, (value), corvx0::sysctlHandleInt,  \
                      "I", descr)

// A read-only string leaf.
#define CORVX0_SYSCTL_STRING_CONST(parent, nbr, name, text, descr)                                             \
    CORVX0_SYSCTL_OID(parent, nbr, name, CTLTYPE_STRING | CTLFLAG_RD, const_cast<char *>(text), sizeof(text), \
                      corvx0::sysctlHandleString, "A", descr)

// A procedure leaf (type 0): the handler computes the value.
#define CORVX0_SYSCTL_PROC(parent, nbr, name, access, handler, fmt, descr)                                     \
    CORVX0_SYSCTL_OID(parent, nbr, name, (access), nullptr, 0, (handler), fmt, descr)

// The child lists the files of the tree share.
extern struct sysctl_oid_list sysctl__children;
extern struct sysctl_oid_list sysctl__sysctl_children;
extern struct sysctl_oid_list sysctl__kern_children;
extern struct sysctl_oid_list sysctl__hw_children;

namespace corvx0 {

// The handlers of the common kinds: an int from *arg1 or the constant
// arg2; a long from *arg1; a string at arg1 in a buffer of arg2 bytes;
// arg2 opaque bytes at arg1.
int sysctlHandleInt(struct sysctl_oid *oidp, void *arg1, int arg2, struct sysctl_req *req);
int sysctlHandleLong(struct sysctl_oid *oidp, void *arg1, int arg2, struct sysctl_req *req);
int sysctlHandleString(struct sysctl_oid *oidp, void *arg1, int arg2, struct sysctl_req *req);
int sysctlHandleOpaque(struct sysctl_oid *oidp, void *arg1, int arg2, struct sysctl_req *req);

// The copies of a request: out through oldfunc, in through newfunc.
inline int sysctlOut(struct sysctl_req *req, const void *pv, size_t cb)
{
    return req->oldfunc(req, pv, cb);
}
inline int sysctlIn(struct sysctl_req *req, void *pv, size_t cb)
{
    return req->newfunc(req, pv, cb);
}

// The CTL_USER values (elements 1 to USER_MAXID - 1), shared by sysctl's
// constant answers and the user leaves of the tree.
struct UserValue {
    const char *pszName;
    int iValue;
    const char *pszDescr;
};
inline constexpr char g_szUserCsPath[] = "/@unixroot/usr/bin:/@unixroot/usr/sbin";
extern const UserValue g_aUserValues[USER_MAXID];

}  // namespace corvx0
