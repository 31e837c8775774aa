// Places a private memory object at an exact address.
#ifndef LIB_SYS_DOSEX_ALLOC_AT_ADDRESS_H
#define LIB_SYS_DOSEX_ALLOC_AT_ADDRESS_H

#include <os2.h>

namespace corvx0::dosex {

// Allocates cbReq bytes with the flags fReq at exactly pvReq: 0, or
// ERROR_NOT_ENOUGH_MEMORY when the address cannot be had.
APIRET allocAtAddress(PVOID pvReq, ULONG cbReq, ULONG fReq);

}  // namespace corvx0::dosex

#endif
