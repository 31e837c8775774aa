// Writes message catalogs of the "*nazgul*" format for the tests and
// benchmarks, in this machine's order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cat {

struct CatMessage {
    int32_t id;
    std::string text;
    bool deleted = false;
};

struct CatSet {
    int32_t id;
    std::vector<CatMessage> messages;
    bool deleted = false;
};

// A catalog in this machine's order: the header, the set records one after
// the other, then each set's texts and message records. The offsets of the
// records are kept for damaging them.
struct Catalog {
    std::vector<CatSet> sets;
    int32_t major = 1;
    std::string bytes;
    std::vector<size_t> setRecords;
    std::vector<std::vector<size_t>> messageRecords;

    template <class T>
    void put(size_t off, T v)
    {
        std::memcpy(&bytes[off], &v, sizeof v);
    }

    std::string &build()
    {
        bytes.assign(32 + 40 * sets.size(), '\0');
        std::memcpy(&bytes[0], "*nazgul*", 8);
        put<int32_t>(8, major);
        int32_t valid = 0;
        for (const CatSet &s : sets)
            valid += !s.deleted;
        put<int32_t>(20, valid);
        put<int64_t>(24, 32);
        for (size_t i = 0; i < sets.size(); ++i) {
            const size_t rec = 32 + 40 * i;
            setRecords.push_back(rec);
            std::string text;
            std::vector<int64_t> offsets;
            for (const CatMessage &m : sets[i].messages) {
                offsets.push_back(int64_t(text.size()));
                text += m.text + '\0';
            }
            const size_t data = bytes.size();
            bytes += text;
            const size_t first = bytes.size();
            bytes.append(16 * sets[i].messages.size(), '\0');
            messageRecords.emplace_back();
            for (size_t j = 0; j < sets[i].messages.size(); ++j) {
                const size_t m = first + 16 * j;
                messageRecords.back().push_back(m);
                put<int32_t>(m, sets[i].messages[j].id);
                put<int64_t>(m + 4, offsets[j]);
                put<int32_t>(m + 12, sets[i].messages[j].deleted);
            }
            put<int32_t>(rec, sets[i].id);
            put<int64_t>(rec + 4, i + 1 < sets.size() ? int64_t(rec + 40) : 0);
            put<int64_t>(rec + 12, int64_t(first));
            put<int64_t>(rec + 20, int64_t(data));
            put<int32_t>(rec + 28, int32_t(text.size()));
            put<int32_t>(rec + 32, int32_t(sets[i].messages.size()));
            put<int32_t>(rec + 36, sets[i].deleted);
        }
        return bytes;
    }
};

}  // namespace cat
