// A set of bytes as a 256-entry table, built on the stack by the routines
// that stop at (or skip) any of several characters.
#ifndef LIB_STR_CHAR_SET_H
#define LIB_STR_CHAR_SET_H

namespace corvx0 {

class CharSet {
public:
    // The characters of chars; with withTerminator also the NUL, so that a
    // scan for members stops at the end of the string.
    CharSet(const char *chars, bool withTerminator)
    {
        for (auto &m : member_)
            m = false;
        for (auto *p = reinterpret_cast<const unsigned char *>(chars); *p; ++p)
            member_[*p] = true;
        member_[0] = withTerminator;
    }

    bool contains(char c) const { return member_[static_cast<unsigned char>(c)]; }

private:
    bool member_[256];
};

}  // namespace corvx0

#endif
