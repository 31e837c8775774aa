// Writes message catalogs of the .mo format for the tests: static pairs,
// optionally system-dependent ones (revision 1), in either byte order,
// with or without a hash table; the layout is returned for tests that
// corrupt it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace mo {

// The hash of the format, over the text up to its first NUL (a plural
// msgid is hashed by its singular form).
inline uint32_t hashString(const std::string &s)
{
    uint32_t h = 0;
    for (unsigned char ch : s) {
        if (!ch)
            break;
        h = (h << 4) + ch;
        if (uint32_t g = h & 0xF0000000u) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h;
}

// A system-dependent string: static pieces and segment names between them
// (pieces.size() == segments.size() + 1).
struct SysdepString {
    std::vector<std::string> pieces;
    std::vector<std::string> segments;
};

struct Catalog {
    std::vector<std::pair<std::string, std::string>> messages;  // msgid, translation
    std::vector<std::pair<SysdepString, SysdepString>> sysdep;
    bool bigEndian = false;
    bool hash = true;
    uint32_t hashSlots = 0;     // 0: a prime above 4/3 of the count
    uint32_t revision = 0;      // major << 16 | minor; sysdep strings need major 1

    // Offsets of the written file, for corrupting it.
    uint32_t origTable = 0, transTable = 0, hashTable = 0, firstString = 0;

    std::string build()
    {
        std::sort(messages.begin(), messages.end());
        const uint32_t n = uint32_t(messages.size());
        std::string out(48, '\0');
        auto put = [&](size_t off, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out[off + i] = char(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
        };
        auto append = [&](uint32_t v) {
            out.append(4, '\0');
            put(out.size() - 4, v);
        };
        uint32_t slots = 0;
        if (hash) {
            slots = hashSlots;
            if (!slots) {
                slots = std::max<uint32_t>(3, n * 4 / 3 + 1);
                auto prime = [](uint32_t v) {
                    for (uint32_t d = 2; d * d <= v; ++d)
                        if (v % d == 0)
                            return false;
                    return true;
                };
                while (!prime(slots))
                    ++slots;
            }
        }
        origTable = 48;
        transTable = origTable + 8 * n;
        hashTable = transTable + 8 * n;
        uint32_t segTable = hashTable + 4 * slots;
        // Segment names, in order of first use.
        std::vector<std::string> segNames;
        for (auto &pair : sysdep)
            for (const SysdepString *s : {&pair.first, &pair.second})
                for (const std::string &name : s->segments)
                    if (std::find(segNames.begin(), segNames.end(), name) == segNames.end())
                        segNames.push_back(name);
        const uint32_t sysOrigTable = segTable + 8 * uint32_t(segNames.size());
        const uint32_t sysTransTable = sysOrigTable + 4 * uint32_t(sysdep.size());
        out.resize(sysTransTable + 4 * sysdep.size(), '\0');
        firstString = uint32_t(out.size());
        auto addString = [&](const std::string &s) {
            const uint32_t off = uint32_t(out.size());
            out += s;
            out += '\0';
            return off;
        };
        for (uint32_t i = 0; i < n; ++i) {
            put(origTable + 8 * i, uint32_t(messages[i].first.size()));
            put(origTable + 8 * i + 4, addString(messages[i].first));
            put(transTable + 8 * i, uint32_t(messages[i].second.size()));
            put(transTable + 8 * i + 4, addString(messages[i].second));
        }
        for (size_t i = 0; i < segNames.size(); ++i) {
            put(segTable + 8 * i, uint32_t(segNames[i].size()));
            put(segTable + 8 * i + 4, addString(segNames[i]));
        }
        auto addSysdep = [&](const SysdepString &s) {
            std::string text;
            for (const std::string &p : s.pieces)
                text += p;
            const uint32_t offText = addString(text);
            while (out.size() % 4)
                out += '\0';
            const uint32_t offRecord = uint32_t(out.size());
            append(offText);
            for (size_t k = 0; k < s.pieces.size(); ++k) {
                append(uint32_t(s.pieces[k].size()));
                append(k < s.segments.size()
                           ? uint32_t(std::find(segNames.begin(), segNames.end(), s.segments[k]) - segNames.begin())
                           : 0xFFFFFFFFu);
            }
            return offRecord;
        };
        for (size_t i = 0; i < sysdep.size(); ++i) {
            put(sysOrigTable + 4 * i, addSysdep(sysdep[i].first));
            put(sysTransTable + 4 * i, addSysdep(sysdep[i].second));
        }
        for (uint32_t i = 0; i < n && slots; ++i) {
            const uint32_t h = hashString(messages[i].first);
            uint32_t idx = h % slots;
            const uint32_t incr = 1 + h % (slots - 2);
            for (uint32_t c = 0; c < slots; ++c) {
                uint32_t v = 0;
                for (int b = 0; b < 4; ++b)
                    v |= uint32_t((unsigned char)out[hashTable + 4 * idx + b]) << (bigEndian ? 24 - 8 * b : 8 * b);
                if (v == 0) {
                    put(hashTable + 4 * idx, i + 1);
                    break;
                }
                idx = idx >= slots - incr ? idx - (slots - incr) : idx + incr;
            }
        }
        put(0, 0x950412DE);
        put(4, revision);
        put(8, n);
        put(12, origTable);
        put(16, transTable);
        put(20, slots);
        put(24, hashTable);
        if (revision >> 16 == 1) {
            put(28, uint32_t(segNames.size()));
            put(32, segTable);
            put(36, uint32_t(sysdep.size()));
            put(40, sysOrigTable);
            put(44, sysTransTable);
        }
        return out;
    }
};

// Writes bytes to a file.
inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The 32-bit word at off in a little-endian file.
inline uint32_t word(const std::string &file, size_t off)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t((unsigned char)file[off + i]) << (8 * i);
    return v;
}

// The 32-bit word at off in a little-endian file, replaced.
inline void patch(std::string &file, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        file[off + i] = char(v >> (8 * i));
}

}  // namespace mo
