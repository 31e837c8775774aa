// dlerror: the message of the last failed dl call, once; null when the
// last call succeeded or the failure was already reported.
#include <dlfcn.h>
#include <stdarg.h>
#include <string.h>
#include <PellanLIBC/logging.h>

#include "misc/dlfcn_state.h"
#include "sys/log_format.h"

namespace {

// The saved text keeps this many characters of the failing name.
constexpr size_t kSavedText = 259;

void formatText(const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    corvx0::log::formatV(__libc_dlfcn_szLastError, sizeof(__libc_dlfcn_szLastError), pszFormat, args);
    va_end(args);
}

const char *operationName(dlfcn_enmOp enmOp)
{
    switch (enmOp) {
    case dlfcn_dlopen:
        return "dlopen";
    case dlfcn_dlsym:
        return "dlsym";
    case dlfcn_dlclose:
        return "dlclose";
    default:
        return "!internal error!";
    }
}

}  // namespace

char *dlerror(void)
{
    unsigned uTS = __libc_LogEnter(nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "\n");
    const unsigned rc = __libc_dlfcn_uLastError;
    const dlfcn_enmOp enmOp = __libc_dlfcn_enmLastOp;
    if (!rc) {
        corvx0::dlfcn::begin(dlfcn_dlerror);
        __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "ret NULL\n");
        return nullptr;
    }
    char szSaved[kSavedText + 1];
    strncpy(szSaved, __libc_dlfcn_szLastError, kSavedText);
    szSaved[kSavedText] = '\0';
    corvx0::dlfcn::begin(dlfcn_dlerror);
    if (szSaved[0])
        formatText("%s rc=%d extra=%s", operationName(enmOp), int(rc), szSaved);
    else
        formatText("%s rc=%d", operationName(enmOp), int(rc));
    __libc_LogLeave(uTS, nullptr, __LIBC_LOG_GRP_PROCESS, __func__, "ret %s\n", __libc_dlfcn_szLastError);
    return __libc_dlfcn_szLastError;
}
