// rename, unlink, remove and link over the name back ends.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <PellanLIBC/fs_names.h>
#include <PellanLIBC/logging.h>

namespace {

constexpr unsigned kGroup = __LIBC_LOG_GRP_IO;

// Back ends answer with a negative errno value: -ENOENT becomes errno ENOENT and a result of -1,
// while 0 or more passes unchanged.
int finish(unsigned uTS, const char *pszFunction, int rc)
{
    if (rc < 0) {
        errno = -rc;
        rc = -1;
    }
    __libc_LogLeave(uTS, nullptr, kGroup, pszFunction, "ret %d\n", rc);
    return rc;
}

}  // namespace

extern "C" {

int rename(const char *pszOld, const char *pszNew)
{
    // The substitute text serves only the log, as %s needs a string; the back end still gets the
    // null pointer itself.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_rename", "pszOld=%s pszNew=%s\n", pszOld ? pszOld : "<NULL>",
                                   pszNew ? pszNew : "<NULL>");
    return finish(uTS, "_std_rename", __libc_Back_fsRename(pszOld, pszNew));
}

int unlink(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_unlink", "pszPath=%s\n", pszPath ? pszPath : "<NULL>");
    return finish(uTS, "_std_unlink", __libc_Back_fsUnlink(pszPath));
}

int remove(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_remove", "pszPath=%s\n", pszPath ? pszPath : "<NULL>");
    // Same back end as unlink, so whatever that refuses, remove refuses too.
    return finish(uTS, "_std_remove", __libc_Back_fsUnlink(pszPath));
}

// The file systems have no hard links: the errors a link would meet
// first, else ENOSYS.
int link(const char *pszOld, const char *pszNew)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, "_std_link", "pszOld=%s pszNew=%s\n", pszOld ? pszOld : "<NULL>",
                                   pszNew ? pszNew : "<NULL>");
    struct stat st;
    int rc;
    // Order matters: the old name must exist before the new one is looked at, and the later errno
    // test reads what the failed second stat left. A new name of 259 characters still comes to
    // ENOSYS, one of 260 gives ENAMETOOLONG.
    if (stat(pszOld, &st) != 0)
        rc = -errno;
    else if (stat(pszNew, &st) == 0)
        rc = -EEXIST;
    else if (errno != ENOENT)
        rc = -errno;
    else if (strlen(pszNew) > 259)
        rc = -ENAMETOOLONG;
    else
        rc = -ENOSYS;
    return finish(uTS, "_std_link", rc);
}

}  // extern "C"
