// siglongjmp: the mask sigsetjmp saved, then longjmp's unwinding of the
// exception handlers and its jump (a value of 0 arrives as 1).
#include <setjmp.h>
#include <signal.h>

namespace {

constexpr int kSavedWord = 7;
constexpr int kMaskWord = 8;

}  // namespace

void siglongjmp(sigjmp_buf env, int val)
{
    if (env[kSavedWord]) {
        sigset_t mask;
        mask.__bitmap[0] = (unsigned long)env[kMaskWord];
        mask.__bitmap[1] = (unsigned long)env[kMaskWord + 1];
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
    longjmp(env, val);
}
