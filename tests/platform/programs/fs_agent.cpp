// Runs the file-system steps of its argument tail, one word each, and
// reports each result as a "key=value" line:
//   disk               the current drive                   disk=<n>
//   dir,<n>            drive n's current directory          dir<n>=<text>
//   cd,<path>          DosSetCurrentDir                     cd=<rc>
//   drive,<n>          DosSetDefaultDisk                    drive=<rc>
//   open,<mode>,<path> DosOpen, open if it exists           open=<rc>   (mode in hex: access | share)
//   del,<path>         DosDelete                            del=<rc>
//   size,<path>        DosQueryPathInfo level 1             size=<rc> cb=<size>
//   ea,<path>,<name>   the value of one attribute           ea=<rc> cbValue=<n> sum=<byte sum>
//   lock,<off>,<len>,<ms>,<flags>  on the last opened handle (ms ffff: for ever)  lock=<rc>
//   unlock,<off>,<len> on the last opened handle            unlock=<rc>
//   addeas,<path>,<prefix>,<n>  "go", then sets <prefix>00.. one call each  failed=<calls that failed>
//   churn,<path>       reports "ready", then changes the current directory and
//                      the file's list, one '.' a round, until it is killed
//   wait               reports "ready", then reads standard input to its end
#include "out.h"

namespace {

HFILE gLast = 0xFFFFFFFF;

// The next ','-separated field of a word, copied and terminated.
const char *field(const char *&p, char *buf, ULONG cb)
{
    ULONG n = 0;
    while (*p && *p != ',' && *p != ' ' && n + 1 < cb)
        buf[n++] = *p++;
    buf[n] = 0;
    if (*p == ',')
        ++p;
    return buf;
}

bool verb(const char *&p, const char *word)
{
    ULONG n = textLength(word);
    for (ULONG i = 0; i < n; ++i)
        if (p[i] != word[i])
            return false;
    if (p[n] != ',' && p[n] != ' ' && p[n] != 0)
        return false;
    p += n;
    if (*p == ',')
        ++p;
    return true;
}

void outText(const char *key, const char *text)
{
    out(key);
    out("=");
    out(text);
    out("\n");
}

// The lists are written and read byte by byte at their offsets.
void readEa(const char *path, const char *name)
{
    static unsigned char gea[300];
    static unsigned char fea[70000];
    ULONG cbName = textLength(name);
    ULONG cbGea = 4 + 5 + cbName + 1, cbFea = sizeof(fea);
    for (ULONG i = 0; i < 4; ++i) {
        gea[i] = (unsigned char)(cbGea >> (8 * i));
        gea[4 + i] = 0;
        fea[i] = (unsigned char)(cbFea >> (8 * i));
    }
    gea[8] = (unsigned char)cbName;
    for (ULONG i = 0; i <= cbName; ++i)
        gea[9 + i] = (unsigned char)name[i];
    EAOP2 op = {reinterpret_cast<PGEA2LIST>(gea), reinterpret_cast<PFEA2LIST>(fea), 0};
    ULONG rc = DosQueryPathInfo(path, FIL_QUERYEASFROMLIST, &op, sizeof(op));
    outKey("ea", rc);
    if (rc == NO_ERROR) {
        ULONG cbValue = fea[10] | (ULONG(fea[11]) << 8);
        const unsigned char *v = fea + 12 + fea[9] + 1;
        ULONG sum = 0;
        for (ULONG i = 0; i < cbValue; ++i)
            sum += v[i];
        outKey("cbValue", cbValue);
        outKey("sum", sum);
    }
}

// Sets attribute CHURN of a file to a value of cb bytes, each the round's
// number, so that a reader can tell a whole value from a torn one.
ULONG setChurn(const char *path, ULONG cb, unsigned char round)
{
    static unsigned char fea[8000];
    ULONG cbList = 4 + 8 + 5 + 1 + cb;
    for (ULONG i = 0; i < 4; ++i) {
        fea[i] = (unsigned char)(cbList >> (8 * i));
        fea[4 + i] = 0;
    }
    fea[8] = 0;
    fea[9] = 5;
    fea[10] = (unsigned char)cb;
    fea[11] = (unsigned char)(cb >> 8);
    const char *name = "CHURN";
    for (ULONG i = 0; i <= 5; ++i)
        fea[12 + i] = (unsigned char)name[i];
    for (ULONG i = 0; i < cb; ++i)
        fea[18 + i] = round;
    EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea), 0};
    return DosSetPathInfo(path, FIL_QUERYEASIZE, &op, sizeof(op), 0);
}

// Reports "go", adds attributes <prefix>00 to <prefix><count - 1> to a
// file, one call each, and reports how many calls failed.
void addMany(const char *path, const char *prefix, ULONG count)
{
    static unsigned char fea[300];
    ULONG failed = 0, cbPrefix = textLength(prefix);
    out("go\n");
    for (ULONG i = 0; i < count; ++i) {
        ULONG cbName = cbPrefix + 2;
        ULONG cbList = 4 + 8 + cbName + 1 + 1;
        for (ULONG k = 0; k < 4; ++k) {
            fea[k] = (unsigned char)(cbList >> (8 * k));
            fea[4 + k] = 0;
        }
        fea[8] = 0;
        fea[9] = (unsigned char)cbName;
        fea[10] = 1;
        fea[11] = 0;
        for (ULONG k = 0; k < cbPrefix; ++k)
            fea[12 + k] = (unsigned char)prefix[k];
        fea[12 + cbPrefix] = (unsigned char)('0' + i / 10);
        fea[13 + cbPrefix] = (unsigned char)('0' + i % 10);
        fea[14 + cbPrefix] = 0;
        fea[15 + cbPrefix] = 'v';
        EAOP2 op = {nullptr, reinterpret_cast<PFEA2LIST>(fea), 0};
        failed += DosSetPathInfo(path, FIL_QUERYEASIZE, &op, sizeof(op), 0) != NO_ERROR;
    }
    outKey("failed", failed);
}

// Changes the current directory and a file's list round after round,
// reporting a '.' per round, until it is killed.
void churn(const char *path)
{
    out("ready\n");
    for (unsigned round = 1;; ++round) {
        DosSetCurrentDir("C:\\");
        DosSetCurrentDir(path);  // a file: refused, the directory stays
        setChurn(path, (round & 1) ? 100 : 5000, (unsigned char)round);
        out(".");
    }
}

}  // namespace

int main()
{
    const char *p = commandTail();
    char a[300], b[300], c[64], d[64];
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        if (verb(p, "disk")) {
            ULONG disk = 0, map = 0;
            DosQueryCurrentDisk(&disk, &map);
            outKey("disk", disk);
        } else if (verb(p, "dir")) {
            ULONG drive = parseNumber(field(p, a, sizeof(a)));
            char text[300];
            ULONG cb = sizeof(text);
            ULONG rc = DosQueryCurrentDir(drive, text, &cb);
            char key[8] = {'d', 'i', 'r', char('0' + drive / 10), char('0' + drive % 10), 0};
            outText(key, rc == NO_ERROR ? text : "?");
        } else if (verb(p, "cd")) {
            outKey("cd", DosSetCurrentDir(field(p, a, sizeof(a))));
        } else if (verb(p, "drive")) {
            outKey("drive", DosSetDefaultDisk(parseNumber(field(p, a, sizeof(a)))));
        } else if (verb(p, "open")) {
            ULONG mode = parseNumber(field(p, a, sizeof(a)));
            ULONG action;
            outKey("open", DosOpen(field(p, b, sizeof(b)), &gLast, &action, 0, FILE_NORMAL,
                                   OPEN_ACTION_OPEN_IF_EXISTS, mode | OPEN_FLAGS_NOINHERIT, nullptr));
        } else if (verb(p, "del")) {
            outKey("del", DosDelete(field(p, a, sizeof(a))));
        } else if (verb(p, "size")) {
            FILESTATUS3 st;
            ULONG rc = DosQueryPathInfo(field(p, a, sizeof(a)), FIL_STANDARD, &st, sizeof(st));
            outKey("size", rc);
            outKey("cb", rc == NO_ERROR ? st.cbFile : 0);
        } else if (verb(p, "ea")) {
            field(p, a, sizeof(a));
            readEa(a, field(p, b, sizeof(b)));
        } else if (verb(p, "lock")) {
            FILELOCK none = {0, 0}, range;
            range.lOffset = LONG(parseNumber(field(p, a, sizeof(a))));
            range.lRange = LONG(parseNumber(field(p, b, sizeof(b))));
            ULONG timeout = parseNumber(field(p, c, sizeof(c)));
            ULONG flags = parseNumber(field(p, d, sizeof(d)));
            if (timeout == 0xFFFF)
                timeout = 0xFFFFFFFF;  // for ever
            outKey("lock", DosSetFileLocks(gLast, &none, &range, timeout, flags));
        } else if (verb(p, "unlock")) {
            FILELOCK none = {0, 0}, range;
            range.lOffset = LONG(parseNumber(field(p, a, sizeof(a))));
            range.lRange = LONG(parseNumber(field(p, b, sizeof(b))));
            outKey("unlock", DosSetFileLocks(gLast, &range, &none, 0, 0));
        } else if (verb(p, "addeas")) {
            field(p, a, sizeof(a));
            field(p, b, sizeof(b));
            addMany(a, b, parseNumber(field(p, c, sizeof(c))));
        } else if (verb(p, "churn")) {
            churn(field(p, a, sizeof(a)));
        } else if (verb(p, "wait")) {
            out("ready\n");
            char ch;
            ULONG n;
            while (DosRead(HF_STDIN, &ch, 1, &n) == NO_ERROR && n == 1) {
            }
        } else {
            out("unknown\n");
            return 1;
        }
        while (*p && *p != ' ')
            ++p;
    }
    out("end\n");
    return 0;
}
