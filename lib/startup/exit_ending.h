// Whether the process ends through exit: set by exit before it calls
// _exit, so that the end is a normal one, with the termination of every
// module; a plain _exit ends without it.
#pragma once

namespace corvx0 {

extern bool gfExitEnding;

}  // namespace corvx0
