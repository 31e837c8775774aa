// mkdir and rmdir over the directory back ends.
#include <sys/stat.h>
#include <unistd.h>
#include <PellanLIBC/fs_names.h>
#include <PellanLIBC/logging.h>

#include "misc/front_end_result.h"

namespace {

// Each call logs its arguments, runs one back-end operation and lets frontEndResult turn the
// outcome into the return value.
constexpr unsigned kGroup = __LIBC_LOG_GRP_MISC;

}  // namespace

int mkdir(const char *pszPath, mode_t Mode)
{
    // The "<null>" text serves only the log; a null path itself still goes to the back end, whose
    // result decides the outcome.
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s Mode=%#o\n", pszPath ? pszPath : "<null>",
                                   unsigned(Mode));
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsDirCreate(pszPath, Mode));
}

int rmdir(const char *pszPath)
{
    unsigned uTS = __libc_LogEnter(nullptr, kGroup, __func__, "pszPath=%s\n", pszPath ? pszPath : "<null>");
    return corvx0::frontEndResult(uTS, kGroup, __func__, __libc_Back_fsDirRemove(pszPath));
}
