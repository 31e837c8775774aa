// sysctl: the management information base engine. The tree is built once
// per process from the link-time set __libc_sysctl_set__ (under a spin
// lock); every request then runs under the fast mutex "sysctl lock": the
// walk down the name, the handlers, and the copies in and out of the
// caller's buffers. Names under CTL_USER are answered from constants.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/smutex.h>
#include <unistd.h>
#include <PellanLIBC/linkset.h>
#include <PellanLIBC/logging.h>

#include "misc/sysctl_internal.h"

extern "C" struct sysctl_oid *__libc_sysctl_set__[];

namespace corvx0 {

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;
constexpr int kFirstAutoNumber = 256;
constexpr int kLastAutoNumber = 0x7ffffffe;
constexpr size_t kLongestName = 259;     // name2oid's dotted names

_smutex g_smtxTree;
bool g_fTreeDone;
_fmutex g_mtxSysctl;
int g_iNextOid = kFirstAutoNumber;

bool isNode(const sysctl_oid *pOid)
{
    return (pOid->oid_kind & CTLTYPE) == CTLTYPE_NODE;
}

// A node without a handler is walked through; anything else ends a name.
bool endsName(const sysctl_oid *pOid)
{
    return !isNode(pOid) || pOid->oid_handler;
}

sysctl_oid_list *childrenOf(sysctl_oid *pOid)
{
    return static_cast<sysctl_oid_list *>(pOid->oid_arg1);
}

sysctl_oid *findNumber(sysctl_oid_list *pList, int iNumber)
{
    for (sysctl_oid *p = pList ? pList->slh_first : nullptr; p; p = p->oid_link)
        if (p->oid_number == iNumber)
            return p;
    return nullptr;
}

int newoid()
{
    __LIBC_ASSERTM(kGroup, g_iNextOid < kLastAutoNumber, "out of oids");
    return g_iNextOid++;
}

// Adds an oid to its parent's list, in number order; a second oid of an
// existing name is counted (a node) or refused (a leaf).
void registerOid(sysctl_oid *pOid)
{
    sysctl_oid_list *pList = pOid->oid_parent;
    for (sysctl_oid *p = pList->slh_first; p; p = p->oid_link) {
        if (strcmp(p->oid_name, pOid->oid_name))
            continue;
        if (isNode(p))
            p->oid_refcnt++;
        else
            __libc_LogMsg(0, nullptr, kGroup, __func__, "can't re-use a leaf (%s)!\n", p->oid_name);
        return;
    }
    if (pOid->oid_number == -1)
        pOid->oid_number = newoid();
    sysctl_oid **ppLink = &pList->slh_first;
    while (*ppLink && (*ppLink)->oid_number <= pOid->oid_number)
        ppLink = &(*ppLink)->oid_link;
    pOid->oid_link = *ppLink;
    *ppLink = pOid;
    pOid->oid_refcnt = 1;
}

void buildTree()
{
    if (__atomic_load_n(&g_fTreeDone, __ATOMIC_ACQUIRE))
        return;
    _smutex_request(&g_smtxTree);
    if (!g_fTreeDone) {
        _fmutex_checked_create2(&g_mtxSysctl, 0, "sysctl lock");
        sysctl_oid **ppOid = __libc_sysctl_set__;
        if (reinterpret_cast<unsigned long>(*ppOid) == __LIBC_SET_MARKER)
            ++ppOid;
        for (; *ppOid; ++ppOid)
            registerOid(*ppOid);
        __atomic_store_n(&g_fTreeDone, true, __ATOMIC_RELEASE);
    }
    _smutex_release(&g_smtxTree);
}

// Copy-out: every byte offered counts; what fits below validlen is copied.
int oldToCaller(sysctl_req *req, const void *pv, size_t cb)
{
    size_t cbCopy = 0;
    if (req->oldptr) {
        size_t cbRoom = req->validlen > req->oldidx ? req->validlen - req->oldidx : 0;
        cbCopy = cb < cbRoom ? cb : cbRoom;
        if (cbCopy)
            memcpy(static_cast<char *>(req->oldptr) + req->oldidx, pv, cbCopy);
    }
    req->oldidx += cb;
    return req->oldptr && cbCopy != cb ? ENOMEM : 0;
}

// Copy-in: nothing without a new value; never past its end.
int newFromCaller(sysctl_req *req, void *pv, size_t cb)
{
    if (!req->newptr)
        return 0;
    if (req->newlen - req->newidx < cb)
        return EINVAL;
    memcpy(pv, static_cast<const char *>(req->newptr) + req->newidx, cb);
    req->newidx += cb;
    return 0;
}

// May this request bring a new value to the oid? Only to a writable one,
// and only as root unless anybody may write it.
int mayWrite(const sysctl_oid *pOid, const sysctl_req *req)
{
    if (!req->newptr)
        return 0;
    if (!(pOid->oid_kind & CTLFLAG_WR))
        return EPERM;
    if (!(pOid->oid_kind & CTLFLAG_ANYBODY) && geteuid() != 0)
        return EPERM;
    return 0;
}

// The walk down the name and the handler at its end.
int walk(const int *paiName, unsigned cName, sysctl_req *req)
{
    sysctl_oid_list *pList = &sysctl__children;
    for (unsigned i = 0; i < cName && i < CTL_MAXNAME;) {
        sysctl_oid *pOid = findNumber(pList, paiName[i++]);
        if (!pOid)
            return ENOENT;
        if (isNode(pOid) && !pOid->oid_handler) {
            if (i == cName)
                return EISDIR;
            pList = childrenOf(pOid);
            continue;
        }
        if (isNode(pOid)) {
            if (int rc = mayWrite(pOid, req))
                return rc;
            return pOid->oid_handler(pOid, const_cast<int *>(paiName + i), int(cName - i), req);
        }
        if (i != cName)
            return ENOTDIR;
        if (!pOid->oid_handler)
            return EINVAL;
        if (int rc = mayWrite(pOid, req))
            return rc;
        return pOid->oid_handler(pOid, pOid->oid_arg1, pOid->oid_arg2, req);
    }
    return ENOENT;
}

int request(const int *paiName, unsigned cName, sysctl_req *req)
{
    int rc;
    do {
        req->oldidx = req->newidx = 0;
        _fmutex_request(&g_mtxSysctl, _FMR_IGNINT);
        rc = walk(paiName, cName, req);
        _fmutex_release(&g_mtxSysctl);
    } while (rc == EAGAIN);
    return rc;
}

// The oid a whole name leads to: a leaf, or a node where the name ends or
// whose handler takes the rest.
int findOid(const int *paiName, int cName, sysctl_oid **ppOid)
{
    sysctl_oid_list *pList = &sysctl__children;
    for (int i = 0; i < cName;) {
        sysctl_oid *pOid = findNumber(pList, paiName[i++]);
        if (!pOid)
            return ENOENT;
        if (i == cName || (isNode(pOid) && pOid->oid_handler)) {
            *ppOid = pOid;
            return 0;
        }
        if (!isNode(pOid))
            return ENOTDIR;
        pList = childrenOf(pOid);
    }
    return ENOENT;
}

// 0.1: the dotted name; components that are not in the tree as numbers.
int metaName(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    const int *paiName = static_cast<const int *>(arg1);
    sysctl_oid_list *pList = &sysctl__children;
    int rc = 0;
    for (int i = 0; i < arg2 && !rc; ++i) {
        if (i)
            rc = sysctlOut(req, ".", 1);
        sysctl_oid *pOid = findNumber(pList, paiName[i]);
        if (rc)
            break;
        if (pOid) {
            rc = sysctlOut(req, pOid->oid_name, strlen(pOid->oid_name));
            pList = endsName(pOid) ? nullptr : childrenOf(pOid);
        } else {
            char szNumber[16];
            int cch = snprintf(szNumber, sizeof szNumber, "%d", paiName[i]);
            rc = sysctlOut(req, szNumber, size_t(cch));
            pList = nullptr;
        }
    }
    return rc ? rc : sysctlOut(req, "", 1);
}

// The first leaf of the walk in pList (its subtrees included), into
// paiNext[iLevel...]; the length of the found name in *pcNext.
bool firstLeaf(sysctl_oid_list *pList, int *paiNext, int iLevel, int *pcNext)
{
    if (iLevel >= CTL_MAXNAME)
        return false;
    for (sysctl_oid *p = pList ? pList->slh_first : nullptr; p; p = p->oid_link) {
        if (p->oid_kind & CTLFLAG_SKIP)
            continue;
        paiNext[iLevel] = p->oid_number;
        if (endsName(p)) {
            *pcNext = iLevel + 1;
            return true;
        }
        if (firstLeaf(childrenOf(p), paiNext, iLevel + 1, pcNext))
            return true;
    }
    return false;
}

// The first leaf of the walk that comes after the name in pList.
bool leafAfter(sysctl_oid_list *pList, const int *paiName, int cName, int *paiNext, int iLevel, int *pcNext)
{
    if (iLevel >= CTL_MAXNAME)
        return false;
    for (sysctl_oid *p = pList ? pList->slh_first : nullptr; p; p = p->oid_link) {
        if ((p->oid_kind & CTLFLAG_SKIP) || p->oid_number < paiName[0])
            continue;
        paiNext[iLevel] = p->oid_number;
        if (p->oid_number > paiName[0]) {
            if (endsName(p)) {
                *pcNext = iLevel + 1;
                return true;
            }
            if (firstLeaf(childrenOf(p), paiNext, iLevel + 1, pcNext))
                return true;
            continue;
        }
        if (endsName(p))
            continue;  // the name is this leaf or lies inside it
        if (cName > 1 ? leafAfter(childrenOf(p), paiName + 1, cName - 1, paiNext, iLevel + 1, pcNext)
                      : firstLeaf(childrenOf(p), paiNext, iLevel + 1, pcNext))
            return true;
    }
    return false;
}

// 0.2: the name of the leaf that follows the given one.
int metaNext(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    int aiNext[CTL_MAXNAME], cNext = 0;
    bool fFound = arg2 > 0 ? leafAfter(&sysctl__children, static_cast<const int *>(arg1), arg2, aiNext, 0, &cNext)
                           : firstLeaf(&sysctl__children, aiNext, 0, &cNext);
    if (!fFound)
        return ENOENT;
    return sysctlOut(req, aiNext, size_t(cNext) * sizeof(int));
}

// 0.3: the numbers of the dotted name that comes as the new value.
int metaName2Oid(sysctl_oid *, void *, int, sysctl_req *req)
{
    if (!req->newlen)
        return ENOENT;
    if (req->newlen > kLongestName)
        return ENAMETOOLONG;
    char szName[kLongestName + 1];
    if (int rc = sysctlIn(req, szName, req->newlen))
        return rc;
    szName[req->newlen] = '\0';
    size_t cch = strlen(szName);
    if (cch && szName[cch - 1] == '.')
        szName[--cch] = '\0';
    if (!cch)
        return ENOENT;

    int aiOid[CTL_MAXNAME], cOid = 0;
    sysctl_oid_list *pList = &sysctl__children;
    for (char *pszPart = szName;;) {
        char *pszDot = strchr(pszPart, '.');
        if (pszDot)
            *pszDot = '\0';
        sysctl_oid *pOid = nullptr;
        for (sysctl_oid *p = pList ? pList->slh_first : nullptr; p && !pOid; p = p->oid_link)
            if (!strcmp(p->oid_name, pszPart))
                pOid = p;
        if (!pOid || cOid == CTL_MAXNAME)
            return ENOENT;
        aiOid[cOid++] = pOid->oid_number;
        if (!pszDot)
            break;
        if (endsName(pOid))
            return ENOENT;  // components behind a leaf
        pList = childrenOf(pOid);
        pszPart = pszDot + 1;
    }
    return sysctlOut(req, aiOid, size_t(cOid) * sizeof(int));
}

// 0.4: the kind (32 bits) and the format.
int metaOidFmt(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    sysctl_oid *pOid;
    if (int rc = findOid(static_cast<const int *>(arg1), arg2, &pOid))
        return rc;
    if (!pOid->oid_fmt)
        return ENOENT;
    int rc = sysctlOut(req, &pOid->oid_kind, sizeof(pOid->oid_kind));
    return rc ? rc : sysctlOut(req, pOid->oid_fmt, strlen(pOid->oid_fmt) + 1);
}

// 0.5: the description.
int metaOidDescr(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    sysctl_oid *pOid;
    if (int rc = findOid(static_cast<const int *>(arg1), arg2, &pOid))
        return rc;
    if (!pOid->descr)
        return ENOENT;
    return sysctlOut(req, pOid->descr, strlen(pOid->descr) + 1);
}

// Names under CTL_USER, from constants.
int userValue(const int *paiName, unsigned cName, void *pvOld, size_t *pcbOld, const void *pvNew)
{
    if (pvNew)
        return EPERM;
    if (cName != 2 || paiName[1] < 1 || paiName[1] >= USER_MAXID)
        return EINVAL;
    const void *pvValue = &g_aUserValues[paiName[1]].iValue;
    size_t cbValue = sizeof(int);
    if (paiName[1] == USER_CS_PATH) {
        pvValue = g_szUserCsPath;
        cbValue = sizeof(g_szUserCsPath);
    }
    if (!pvOld) {
        if (pcbOld)
            *pcbOld = cbValue;
        return 0;
    }
    if (!pcbOld || *pcbOld < cbValue)
        return ENOMEM;
    memcpy(pvOld, pvValue, cbValue);
    *pcbOld = cbValue;
    return 0;
}

}  // namespace

int sysctlHandleInt(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    int iValue = arg1 ? *static_cast<int *>(arg1) : arg2;
    int rc = sysctlOut(req, &iValue, sizeof(iValue));
    if (rc || !req->newptr)
        return rc;
    return arg1 ? sysctlIn(req, arg1, sizeof(int)) : EPERM;
}

int sysctlHandleLong(sysctl_oid *, void *arg1, int, sysctl_req *req)
{
    if (!arg1)
        return EINVAL;
    long lValue = *static_cast<long *>(arg1);
    int rc = sysctlOut(req, &lValue, sizeof(lValue));
    if (rc || !req->newptr)
        return rc;
    return sysctlIn(req, arg1, sizeof(long));
}

int sysctlHandleString(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    // A snapshot, so that a writer in a handler of its own cannot tear it.
    const char *psz = static_cast<const char *>(arg1);
    size_t cb = strlen(psz) + 1;
    char *pszCopy = static_cast<char *>(malloc(cb));
    if (!pszCopy)
        return ENOMEM;
    memcpy(pszCopy, psz, cb);
    int rc = sysctlOut(req, pszCopy, cb);
    free(pszCopy);
    if (rc || !req->newptr)
        return rc;
    size_t cbNew = req->newlen - req->newidx;
    if (cbNew >= size_t(arg2))
        return EINVAL;
    rc = sysctlIn(req, arg1, cbNew);
    if (!rc)
        static_cast<char *>(arg1)[cbNew] = '\0';
    return rc;
}

int sysctlHandleOpaque(sysctl_oid *, void *arg1, int arg2, sysctl_req *req)
{
    int rc = sysctlOut(req, arg1, size_t(arg2));
    if (rc || !req->newptr)
        return rc;
    return sysctlIn(req, arg1, size_t(arg2));
}

}  // namespace corvx0

using namespace corvx0;

// The meta-nodes.
CORVX0_SYSCTL_NODE(2, _sysctl, CTL_SYSCTL_NAME, name, CTLFLAG_RD, metaName, "");
CORVX0_SYSCTL_NODE(2, _sysctl, CTL_SYSCTL_NEXT, next, CTLFLAG_RD, metaNext, "");
CORVX0_SYSCTL_PROC(_sysctl, CTL_SYSCTL_NAME2OID, name2oid, CTLFLAG_RW | CTLFLAG_ANYBODY, metaName2Oid, "I", "");
CORVX0_SYSCTL_NODE(2, _sysctl, CTL_SYSCTL_OIDFMT, oidfmt, CTLFLAG_RD, metaOidFmt, "");
CORVX0_SYSCTL_NODE(2, _sysctl, CTL_SYSCTL_OIDDESCR, oiddescr, CTLFLAG_RD, metaOidDescr, "");

int sysctl(const int *paiName, unsigned cName, void *pvOld, size_t *pcbOld, const void *pvNew, size_t cbNew)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "paiName=%p cName=%u pvOld=%p pcbOld=%p pvNew=%p cbNew=%u\n",
                                   paiName, cName, pvOld, pcbOld, pvNew, cbNew);
    int rc;
    if (cName < 2 || cName > CTL_MAXNAME)
        rc = EINVAL;
    else if (!paiName)
        rc = EFAULT;
    else if (paiName[0] == CTL_USER)
        rc = userValue(paiName, cName, pvOld, pcbOld, pvNew);
    else {
        buildTree();
        sysctl_req req = {};
        req.oldptr = pvOld;
        req.oldlen = pcbOld ? *pcbOld : 0;
        req.validlen = pvOld ? req.oldlen : 0;
        req.oldfunc = oldToCaller;
        req.newptr = pvNew;
        req.newlen = pvNew ? cbNew : 0;
        req.newfunc = newFromCaller;
        rc = request(paiName, cName, &req);
        if ((rc == 0 || rc == ENOMEM) && pcbOld)
            *pcbOld = pvOld && req.oldidx > req.validlen ? req.validlen : req.oldidx;
    }
    if (rc) {
        errno = rc;
        __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret -1 errno=%d\n", rc);
        return -1;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, __func__, "ret 0\n");
    return 0;
}
