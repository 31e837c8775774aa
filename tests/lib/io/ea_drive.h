// What the tests and benchmarks of paths and Unix attributes share: the
// scratch folder attached as R:, a drive that keeps extended attributes,
// and FEA2 lists of one attribute (a symbolic link's SYMLINK).
#pragma once

#include <os2.h>
#include <os2/hostbridge.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace eadrive {

// An FEA2LIST of one attribute with the value's type and data.
inline std::vector<unsigned char> oneAttribute(const std::string &name, unsigned short usType, const std::string &data)
{
    std::vector<unsigned char> v(4 + 8 + name.size() + 1 + 4 + data.size());
    unsigned cbList = unsigned(v.size());
    memcpy(&v[0], &cbList, 4);
    v[9] = (unsigned char)name.size();
    unsigned short cbValue = (unsigned short)(4 + data.size()), cbData = (unsigned short)data.size();
    memcpy(&v[10], &cbValue, 2);
    memcpy(&v[12], name.c_str(), name.size() + 1);
    unsigned char *pb = &v[12 + name.size() + 1];
    memcpy(pb, &usType, 2);
    memcpy(pb + 2, &cbData, 2);
    memcpy(pb + 4, data.data(), data.size());
    return v;
}

// Writes one attribute to the file at an OS/2 path; the OS/2 result.
inline APIRET setAttribute(const std::string &path, const std::string &name, unsigned short usType,
                           const std::string &data)
{
    std::vector<unsigned char> list = oneAttribute(name, usType, data);
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(list.data()), 0};
    return DosSetPathInfo(path.c_str(), FIL_QUERYEASIZE, &op, sizeof(op), 0);
}

// The current host folder, attached as R: with HPFS; empty on failure.
inline std::string attachCurrentFolder()
{
    char sz[4096];
    if (!getcwd(sz, sizeof(sz)) || os2SetDrive(18, sz, "HPFS") != NO_ERROR)
        return std::string();
    return sz;
}

}  // namespace eadrive
