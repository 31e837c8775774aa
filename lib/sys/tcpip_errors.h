// The stacks report errors as 10000 + a BSD errno value. A value outside
// 10001..10999 (10000 included, which would read as success) is no errno
// the library knows: it becomes 88, a number outside the named ones.
#pragma once

namespace corvx0::tcpip {

constexpr int kSocketErrorBase = 10000;
constexpr int kUnknownStackErrno = 88;

// The positive errno value of a stack error.
constexpr int errnoOfStackError(int iSockErr)
{
    const int e = iSockErr - kSocketErrorBase;
    return e >= 1 && e <= 999 ? e : kUnknownStackErrno;
}

}  // namespace corvx0::tcpip
