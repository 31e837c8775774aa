// The socket layer of the 4.4 stack, TCPIP32: counted socket lists in
// select, control requests with a length through ordinal 200.
#include <PellanLIBC/linkset.h>

#include "tcpip_layer.h"

namespace {

struct Stack44 {
    static constexpr bool kf44 = true;
    static constexpr const char *kpszModule = "TCPIP32";
    static constexpr __libc_FileHandleType kType = enmFH_Socket44;
    static constexpr corvx0::tcpip::Names kNames = CORVX0_TCPIP_NAMES(44);
    static const __libc_FileHandleOperations gSocketOps;
};

}  // namespace

CORVX0_TCPIP_LAYER(44, Stack44, 0300)
