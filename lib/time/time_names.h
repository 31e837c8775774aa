// The names of the time texts by index, with "?" for an index outside
// the table.
#pragma once

namespace corvx0::time {

inline const char *nameOf(char *const *apsz, int cNames, int i)
{
    return i >= 0 && i < cNames ? apsz[i] : "?";
}

}  // namespace corvx0::time
