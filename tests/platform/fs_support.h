// Helpers of the file-system tests: attribute lists, a program that holds
// a file or directory in another process, host reads.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os2test.h"

namespace fstest {

using Bytes = std::vector<uint8_t>;

// One attribute, as feaList writes it and parseFea reads it back. A record has one byte for the
// name's length and two for the value's, so 255 and 65535 are the limits.
struct Ea {
    std::string name;
    std::string value;   // empty: remove
    uint8_t fEA = 0;
};

inline size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// An FEA2LIST of the attributes, 4-aligned records, in a buffer of its own.
inline Bytes feaList(const std::vector<Ea> &eas)
{
    Bytes b(4, 0);
    size_t prev = 0;
    for (size_t i = 0; i < eas.size(); ++i) {
        const Ea &e = eas[i];
        size_t at = i ? align4(b.size()) : 4;
        // Eight fixed bytes, the name, its null and the value; resize zeroes the null and any
        // padding before the record. One attribute K with 100 bytes gives 4 + 8 + 1 + 1 + 100 =
        // 114.
        b.resize(at + 8 + e.name.size() + 1 + e.value.size(), 0);
        // A record's link can be written only once the next one has its place; the last keeps the
        // zero that ends the list.
        if (i) {
            uint32_t next = uint32_t(at - prev);
            memcpy(&b[prev], &next, 4);
        }
        b[at + 4] = e.fEA;
        b[at + 5] = uint8_t(e.name.size());
        uint16_t cb = uint16_t(e.value.size());
        memcpy(&b[at + 6], &cb, 2);
        memcpy(&b[at + 8], e.name.data(), e.name.size());
        memcpy(&b[at + 9 + e.name.size()], e.value.data(), e.value.size());
        prev = at;
    }
    uint32_t cbList = uint32_t(b.size());
    memcpy(&b[0], &cbList, 4);
    return b;
}

// Laid out like feaList but with names only: a link, a length byte, the name and its null, so the
// single name K makes 4 + 5 + 1 + 1 = 11 bytes.
inline Bytes geaList(const std::vector<std::string> &names)
{
    Bytes b(4, 0);
    size_t prev = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        size_t at = i ? align4(b.size()) : 4;
        b.resize(at + 5 + names[i].size() + 1, 0);
        if (i) {
            uint32_t next = uint32_t(at - prev);
            memcpy(&b[prev], &next, 4);
        }
        b[at + 4] = uint8_t(names[i].size());
        memcpy(&b[at + 5], names[i].data(), names[i].size());
        prev = at;
    }
    uint32_t cbList = uint32_t(b.size());
    memcpy(&b[0], &cbList, 4);
    return b;
}

// The records of an FEA2LIST: name, value, fEA.
inline std::vector<Ea> parseFea(const void *list)
{
    std::vector<Ea> out;
    const auto *p = static_cast<const uint8_t *>(list);
    uint32_t cbList;
    memcpy(&cbList, p, 4);
    // A list of length 4 holds no record and yields nothing; otherwise the eight fixed bytes must
    // lie inside cbList before they are read.
    for (uint32_t off = 4; off + 8 <= cbList;) {
        uint32_t next;
        memcpy(&next, p + off, 4);
        uint16_t cbValue;
        memcpy(&cbValue, p + off + 6, 2);
        Ea e;
        e.fEA = p[off + 4];
        e.name.assign(reinterpret_cast<const char *>(p + off + 8), p[off + 5]);
        e.value.assign(reinterpret_cast<const char *>(p + off + 9 + p[off + 5]), cbValue);
        out.push_back(e);
        if (!next)
            break;
        off += next;
    }
    return out;
}

inline APIRET setEas(const char *path, const std::vector<Ea> &eas, ULONG *oError = nullptr)
{
    Bytes fea = feaList(eas);
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea.data()), 0};
    APIRET rc = DosSetPathInfo(path, FIL_QUERYEASIZE, &op, sizeof(op), 0);
    if (oError)
        *oError = op.oError;
    return rc;
}

// The attributes of names by path, or by handle when path is null.
inline APIRET queryEas(const char *path, const std::vector<std::string> &names, std::vector<Ea> *out,
                       ULONG room = 70000, HFILE h = 0)
{
    Bytes gea = geaList(names);
    Bytes fea(room, 0);
    // On the way in, the first field tells the call how large the buffer is, so room must be at
    // least 4. The default of 70000 leaves space for one value of the full 65535.
    memcpy(fea.data(), &room, 4);
    EAOP2 op = {reinterpret_cast<PGEA2LIST>(gea.data()), reinterpret_cast<PFEA2LIST>(fea.data()), 0};
    APIRET rc = path ? DosQueryPathInfo(path, FIL_QUERYEASFROMLIST, &op, sizeof(op))
                     : DosQueryFileInfo(h, FIL_QUERYEASFROMLIST, &op, sizeof(op));
    if (rc == NO_ERROR)
        *out = parseFea(fea.data());
    return rc;
}

// The names of DosEnumAttribute, in order.
inline std::vector<std::string> enumNames(const char *path)
{
    std::vector<std::string> names;
    alignas(4) char buf[4096];
    // Asks for as many entries as fit; the call returns the number delivered, which bounds the
    // loop below.
    ULONG count = 0xFFFFFFFF;
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, path, 1, buf, sizeof(buf), &count, ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    const char *p = buf;
    for (ULONG i = 0; i < count; ++i) {
        const auto *d = reinterpret_cast<const DENA2 *>(p);
        names.emplace_back(d->szName, d->cbName);
        p += d->oNextEntryOffset;
    }
    return names;
}

inline APIRET openPath(const char *name, ULONG flags, ULONG mode, HFILE *h, ULONG attr = FILE_NORMAL,
                       PEAOP2 eaop = nullptr)
{
    ULONG action;
    return DosOpen(name, h, &action, 0, attr, flags, mode, eaop);
}

constexpr ULONG kCreate = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr ULONG kOpen = OPEN_ACTION_OPEN_IF_EXISTS;

// ASSERT_EQ returns from this function alone: a test goes on after a failure here unless it checks
// for it.
inline void makeFile(const char *name, const std::string &text = "", ULONG attr = FILE_NORMAL)
{
    HFILE h;
    ASSERT_EQ(openPath(name, kCreate, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, &h, attr), NO_ERROR) << name;
    ULONG cb;
    if (!text.empty())
        ASSERT_EQ(DosWrite(h, text.data(), ULONG(text.size()), &cb), NO_ERROR);
    DosClose(h);
}

inline std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? buf : "";
}

// fs_agent in another process, holding what its steps opened until the
// holder goes; its report up to "ready" is in said.
class Holder {
public:
    explicit Holder(const std::string &steps)
    {
        // The arguments form the program name, a null, the command line and two nulls. The wait
        // step at the end keeps the process alive with its files open.
        std::string args = std::string("fs_agent") + '\0' + steps + " wait" + '\0' + '\0';
        std::string exe = "C:" + os2test::program("fs_agent");
        RESULTCODES rc{};
        char fail[64] = "";
        started_ = DosExecPgm(fail, sizeof(fail), EXEC_ASYNCRESULT, args.c_str(), nullptr, &rc, exe.c_str());
        EXPECT_EQ(started_, NO_ERROR) << fail;
        // For an asynchronous start this field holds the process id, not an end code.
        pid_ = rc.codeTerminate;
        // Blocks until the steps are done, so a test can count on the locks once the constructor
        // returns.
        said = cap_.readUntil("ready\n");
    }
    // Lets the program end and waits for it.
    void release()
    {
        // Makes a second call harmless, since the destructor calls this after a test may have.
        if (started_ != NO_ERROR || done_)
            return;
        done_ = true;
        // Must come before the wait below, as the program stays until its input is let go.
        hold_.reset();
        RESULTCODES rc{};
        PID ended;
        EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_WAIT, &rc, &ended, pid_), NO_ERROR);
    }
    ~Holder() { release(); }
    std::string said;

private:
    // Members start in this order before the constructor's body, so input is held and output
    // captured by the time the program runs.
    std::unique_ptr<os2test::StdinHold> hold_ = std::make_unique<os2test::StdinHold>();
    os2test::StdoutCapture cap_;
    APIRET started_ = 0;
    PID pid_ = 0;
    bool done_ = false;
};

}  // namespace fstest
