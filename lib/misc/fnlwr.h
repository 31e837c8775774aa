// Whether the names found below a path are to be lower-cased (_fnlwr2's
// decision), for callers that apply it to many names of one directory.
#pragma once

namespace corvx0 {

bool namesAreUpperCaseOnly(const char *pszPath);

}  // namespace corvx0
