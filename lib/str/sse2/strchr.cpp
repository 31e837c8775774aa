// strchr and __strchrnul for processors with SSE2: one pass that stops at
// the first c or the terminator.
#include "str/sse2/first_stop.h"

using namespace corvx0::sse2;

namespace {

const char *firstOfOrEnd(const char *s, int ch)
{
    const Block c = splat(ch);
    // 0 where a byte of b is c or 0.
    return firstStop(s, [c](Block b) { return smaller(b ^ c, b); });
}

}  // namespace

SSE2_FORM char *strchrSse2(const char *s, int c)
{
    const char *p = firstOfOrEnd(s, c);
    return *p == static_cast<char>(c) ? const_cast<char *>(p) : nullptr;
}

SSE2_FORM char *strchrnulSse2(const char *s, int c)
{
    return const_cast<char *>(firstOfOrEnd(s, c));
}
