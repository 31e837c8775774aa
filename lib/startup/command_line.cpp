/*
 * Splits a command line into pool entries in a single routine that serves both for measuring and
 * for writing. A caller first passes null buffers to learn the sizes, then repeats the call with
 * the same text and buffers that large. The program name is copied as it stands; the rest is
 * either copied from a marked block or split by the quoting rules. Both routes emit through the
 * same writer, which advances its position whether or not it stores, so the two runs agree.
 */
#include "command_line.h"

namespace corvx0 {

namespace {

constexpr char kMarker[8] = {0x7F, 'Q', 'u', 'a', 'r', 'n', 0x7F, 0x00};

// Writes the pool while parsing, or only measures it.
class PoolWriter {
public:
    PoolWriter(char *pool, char **argv) : pool_(pool), argv_(argv) {}

    void begin(unsigned char flag)
    {
        // The flag's place is remembered because quotes may turn up only later in the text; orFlag
        // then changes 0x80 into 0x81.
        flagAt_ = pos_;
        put(static_cast<char>(flag));
        if (argv_)
            argv_[argc_] = pool_ + pos_;
        ++argc_;
    }
    void put(char c)
    {
        if (pool_)
            pool_[pos_] = c;
        ++pos_;
    }
    void orFlag(unsigned char bits)
    {
        if (pool_)
            pool_[flagAt_] = static_cast<char>(static_cast<unsigned char>(pool_[flagAt_]) | bits);
    }
    void end() { put(0); }
    size_t size() const { return pos_; }
    int argc() const { return argc_; }

private:
    char  *pool_;
    char **argv_;
    size_t pos_ = 0;
    size_t flagAt_ = 0;
    int    argc_ = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One argument of the tail, from its first character; returns where the
// argument ended.
const char *parseArgument(const char *p, PoolWriter &out)
{
    out.begin(__QUARN_ARG_NONZERO);
    bool quoted = false;   // bit 0 set
    // Decides what an apostrophe means: in don't it follows stored text and stays literal, while
    // in 'a b' it opens a section.
    bool stored = false;   // some text of the argument stored
    char section = 0;      // the quote character of the open section, or 0
    auto store = [&](char c) {
        out.put(c);
        stored = true;
    };
    auto openOrClose = [&](char q) {
        if (section == q) {
            section = 0;
        } else {
            section = q;
            if (!quoted) {
                quoted = true;
                out.orFlag(__QUARN_ARG_QUOTED);
            }
        }
    };
    while (*p) {
        char c = *p;
        if (section == '\'') {
            if (c == '\'')
                section = 0;
            else
                store(c);
            ++p;
            continue;
        }
        // Backslashes count as escapes only in front of a double quote: three give one backslash
        // and a literal quote, four give two backslashes and a quote that opens or closes a
        // section. Any other run is kept whole.
        if (c == '\\') {
            size_t n = 0;
            while (p[n] == '\\')
                ++n;
            if (p[n] != '"') {
                for (size_t i = 0; i < n; ++i)
                    store('\\');
                p += n;
                continue;
            }
            for (size_t i = 0; i < n / 2; ++i)
                store('\\');
            p += n;
            if (n & 1) {
                store('"');
                ++p;
            }
            continue;  // an even run leaves the quote to be read as a quote
        }
        if (section == '"') {
            if (c == '"')
                section = 0;
            else
                store(c);
            ++p;
            continue;
        }
        // Blanks inside a section were stored above, so only an unquoted one ends the argument; an
        // unclosed section runs to the end of the text.
        if (isBlank(c))
            break;
        if (c == '"')
            openOrClose('"');
        else if (c == '\'' && (!stored || quoted))
            openOrClose('\'');
        else
            store(c);
        ++p;
    }
    out.end();
    return p;
}

}  // namespace

ParsedCommandLine parseCommandLine(const char *cmd, char *pool, char **argv)
{
    ParsedCommandLine r{0, 0, 0, 0};
    PoolWriter out(pool, argv);
    const char *p = cmd;
    out.begin(__QUARN_ARG_NONZERO);
    while (*p)
        out.put(*p++);
    out.end();
    ++p;

    bool marked = true;
    // Stopping at the first difference keeps a short tail from being read beyond its terminating
    // zero.
    for (unsigned i = 0; i < sizeof(kMarker); ++i)
        if (p[i] != kMarker[i]) {
            marked = false;
            break;
        }
    if (marked) {
        // A zero where a flag is due ends the block, so an empty argument still needs its nonzero
        // flag, as in 0x80 0x00.
        for (p += sizeof(kMarker); *p;) {
            unsigned char flag = static_cast<unsigned char>(*p++);
            // An argument with a bad flag is counted but still stored, and only the first such
            // flag is kept.
            if (!(flag & __QUARN_ARG_NONZERO) && r.cBadFlags++ == 0)
                r.firstBadFlag = flag;
            out.begin(flag);
            while (*p)
                out.put(*p++);
            out.end();
            ++p;
        }
    } else {
        for (;;) {
            while (isBlank(*p))
                ++p;
            if (!*p)
                break;
            p = parseArgument(p, out);
        }
    }
    // For program "a" and tail "b c" this gives 9 bytes and 3 arguments.
    r.cbPool = out.size();
    r.argc = out.argc();
    return r;
}

}  // namespace corvx0
