// The request the spawn and exec front ends build for the spawn back end,
// and the argument lists of their variadic forms.
#pragma once

#include <stdarg.h>

namespace corvx0 {

// Starts pszName (searched on the program path with fSearch) with the
// arguments and environment (NULL: the process's); with fExecHeld the
// caller holds the exec mutex. The back end's result, or -1 with errno.
int spawnRequest(int iMode, const char *pszName, char *const *papszArgs, char *const *papszEnv, bool fSearch,
                 bool fExecHeld);

// The arguments after a variadic function's last named one up to the
// terminating NULL, and with fEnv the environment pointer that follows.
class ArgList {
public:
    ArgList(const char *pszArg0, va_list ap, bool fEnv);
    ~ArgList();
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;
    // NULL when there was no memory for a long list.
    char *const *argv() const { return papsz_; }
    char *const *envp() const { return papszEnv_; }

private:
    static constexpr unsigned kLocal = 32;
    char *apszLocal_[kLocal];
    char **papsz_;
    char *const *papszEnv_ = nullptr;
};

}  // namespace corvx0
