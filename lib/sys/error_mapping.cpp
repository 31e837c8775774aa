// OS/2 error codes to errno values and back, and the hard-error switch.
#include <errno.h>
#include <os2.h>
#include <PellanLIBC/error_mapping.h>
#include <PellanLIBC/logging.h>

namespace {

// The codes an errno value stands for, as ranges of OS/2 codes.
struct CodeRange {
    // A byte, like the table entries it is copied to, so an errno value above 255 would not fit.
    unsigned char iErrNo;
    unsigned short first;
    // Inclusive, so a single code is written twice, as in {EINTR, 95, 95}.
    unsigned short last;
};

// The ranges don't overlap, so their order is free; if two did, the later one would win in
// buildTable.
constexpr CodeRange kRanges[] = {
    {ENOENT, 2, 3}, {ENOENT, 15, 15}, {ENOENT, 18, 18}, {ENOENT, 82, 82}, {ENOENT, 110, 110},
    {ENOENT, 123, 123}, {ENOENT, 125, 127}, {ENOENT, 187, 187}, {ENOENT, 203, 203}, {ENOENT, 253, 253},
    {ENOENT, 317, 317}, {ENOENT, 329, 329}, {ENOENT, 333, 333},
    {ESRCH, 303, 303}, {ESRCH, 305, 305}, {ESRCH, 309, 309},
    {EINTR, 95, 95},
    {EIO, 7, 7}, {EIO, 9, 9}, {EIO, 20, 27}, {EIO, 29, 31}, {EIO, 34, 38}, {EIO, 40, 53}, {EIO, 55, 60},
    {EIO, 63, 64}, {EIO, 66, 72}, {EIO, 74, 79}, {EIO, 81, 81}, {EIO, 83, 86}, {EIO, 88, 88}, {EIO, 90, 94},
    {EIO, 96, 98}, {EIO, 107, 107}, {EIO, 318, 319}, {EIO, 328, 328},
    {E2BIG, 111, 111}, {E2BIG, 316, 316},
    {ENOEXEC, 11, 11}, {ENOEXEC, 190, 202}, {ENOEXEC, 213, 214},
    {EBADF, 6, 6}, {EBADF, 114, 114},
    {ECHILD, 128, 129}, {ECHILD, 184, 184}, {ECHILD, 228, 228},
    {ENOMEM, 8, 8}, {ENOMEM, 100, 100}, {ENOMEM, 103, 103}, {ENOMEM, 106, 106}, {ENOMEM, 113, 113},
    {ENOMEM, 152, 152}, {ENOMEM, 290, 290}, {ENOMEM, 311, 311}, {ENOMEM, 334, 334},
    {EACCES, 5, 5}, {EACCES, 32, 33}, {EACCES, 65, 65}, {EACCES, 99, 99}, {EACCES, 108, 108},
    {EACCES, 130, 130}, {EACCES, 167, 167}, {EACCES, 212, 212}, {EACCES, 250, 251}, {EACCES, 330, 332},
    {EBUSY, 16, 16}, {EBUSY, 54, 54}, {EBUSY, 142, 142}, {EBUSY, 148, 148}, {EBUSY, 170, 170},
    {EBUSY, 231, 231}, {EBUSY, 301, 301},
    {EEXIST, 80, 80}, {EEXIST, 284, 285},
    {EXDEV, 17, 17},
    {EMFILE, 4, 4}, {EMFILE, 291, 291},
    {ENOSPC, 28, 28}, {ENOSPC, 39, 39}, {ENOSPC, 61, 62}, {ENOSPC, 112, 112},
    {ESPIPE, 132, 132},
    {EROFS, 19, 19}, {EROFS, 73, 73},
    {EPIPE, 109, 109},
    {EAGAIN, 89, 89}, {EAGAIN, 164, 164}, {EAGAIN, 232, 232}, {EAGAIN, 324, 324},
    {EOPNOTSUPP, 282, 282},
    {ENOTCONN, 233, 233},
    {ETIMEDOUT, 640, 640},
    {ENAMETOOLONG, 206, 206},
};

// Must stay above the highest code in kRanges, now 640. A range beyond it would make buildTable
// write out of bounds, which the compiler rejects in a constant expression.
constexpr unsigned kTableSize = 645;

// One errno value per OS/2 code below kTableSize; every code no range
// names is EINVAL.
struct ErrnoTable {
    unsigned char values[kTableSize];
};

constexpr ErrnoTable buildTable()
{
    ErrnoTable t{};
    // The default has to go in before the ranges overwrite it; 87, for one, is in no range and
    // stays EINVAL.
    for (unsigned rc = 0; rc < kTableSize; ++rc)
        t.values[rc] = EINVAL;
    for (const CodeRange &r : kRanges)
        for (unsigned rc = r.first; rc <= r.last; ++rc)
            t.values[rc] = r.iErrNo;
    return t;
}

constexpr ErrnoTable kErrnoTable = buildTable();

// The last setting DosError accepted; pop-ups start enabled.
ULONG gfHardErrors = FERR_ENABLEHARDERR;

}  // namespace

extern "C" {

// Codes from 645 up get EINVAL without a table access. Code 32 falls in {EACCES, 32, 33} and gives
// EACCES. Pass failure codes only, since 0 is in no range and also yields EINVAL.
int __libc_native2errno(unsigned long rc)
{
    return rc < kTableSize ? kErrnoTable.values[rc] : EINVAL;
}

void _sys_set_errno(unsigned long rc)
{
    int iErrNo = __libc_native2errno(rc);
    errno = iErrNo;
    __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_NOGROUP, "_sys_set_errno",
                  "Set errno %d for OS/2 error %ld\n", iErrNo, rc);
}

// Few values have a code of their own, so a round trip can lose detail: ENOENT becomes 2 and maps
// back to ENOENT, but EACCES becomes ERROR_GEN_FAILURE, 31, which maps back to EIO.
unsigned long __libc_back_errno2native(int iErrNo)
{
    switch (iErrNo) {
    case 0:            return NO_ERROR;
    case ENOENT:       return ERROR_FILE_NOT_FOUND;
    case EINVAL:       return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default:           return ERROR_GEN_FAILURE;
    }
}

unsigned long __libc_OS2ErrorSet(unsigned long fError)
{
    APIRET rc = DosError(fError);
    // A setting that DosError refused is not remembered, so a later push won't save it.
    if (rc == NO_ERROR)
        gfHardErrors = fError;
    return rc;
}

// No stack is kept here: the old setting goes to the caller's variable, before the change and even
// if the change fails. Nested pushes need a variable each and must be popped in reverse order.
unsigned long __libc_OS2ErrorPush(unsigned long *pfPushVar, unsigned long fError)
{
    *pfPushVar = gfHardErrors;
    return __libc_OS2ErrorSet(fError);
}

unsigned long __libc_OS2ErrorPop(unsigned long fPopVar)
{
    return __libc_OS2ErrorSet(fPopVar);
}

}  // extern "C"
