// Uses sockets it got by number from its parent. The first word of the
// command tail says what to do with the socket number that follows:
//   read S   takes S, reports the first bytes it receives, then closes S
//   hold S   takes S, says so, and keeps it until the process is killed
//   send S   takes S and sends "pong" on it, then exits without closing it
//   make N   makes N socket pairs, reports their numbers and keeps them
//   churn 0  makes and closes socket pairs until it is killed
#include "out.h"

namespace {

void waitForStdinToClose()
{
    char c;
    ULONG n;
    DosRead(HF_STDIN, &c, 1, &n);
}

}  // namespace

int main()
{
    int s = int(parseNumber(commandArgument()));
    if (commandIs("make")) {
        for (int i = 0; i < s; ++i) {
            int sv[2];
            if (os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv) != 0) {
                outKey("error", ULONG(os2Tcpip44_sock_errno()));
                return 1;
            }
            outKey("n", ULONG(sv[0]));
            outKey("n", ULONG(sv[1]));
        }
        out("made\n");
        waitForStdinToClose();
        return 0;
    }
    if (commandIs("churn")) {
        for (bool first = true;; first = false) {
            int sv[2];
            if (os2Tcpip44_socketpair(OS2_AF_LOCAL, OS2_SOCK_STREAM, 0, sv) != 0)
                return 1;
            os2Tcpip44_send(sv[0], "c", 1, 0);
            os2Tcpip44_soclose(sv[0]);
            os2Tcpip44_soclose(sv[1]);
            if (first)
                out("churning\n");
        }
    }
    outKey("added", ULONG(os2Tcpip44_addsockettolist(s)));
    if (commandIs("hold")) {
        out("held\n");
        waitForStdinToClose();
        return 0;
    }
    if (commandIs("send")) {
        outKey("sent", ULONG(os2Tcpip44_send(s, "pong", 4, 0)));
        return 0;
    }
    char buf[64];
    int n = os2Tcpip44_recv(s, buf, sizeof(buf), 0);
    outKey("count", ULONG(n));
    if (n > 0) {
        out("data=");
        outBytes(buf, ULONG(n));
        out("\n");
    }
    outKey("closed", ULONG(os2Tcpip44_soclose(s)));
    return 0;
}
