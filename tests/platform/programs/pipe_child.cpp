// A named-pipe server or client for the pipe tests. The command tail:
//   serve NAME   makes the message pipe NAME (one instance), answers each
//                268-byte request with its code plus one until code 99,
//                then disconnects and waits until its input closes
//   client H     sends request 7 on the inherited client handle H and
//                reports the answer's code
#include "out.h"
#include "pipe_record.h"

int main()
{
    PipeRecord r{};
    ULONG n = 0;
    if (commandIs("client")) {
        HFILE h = parseNumber(commandArgument());
        r.code = 7;
        outKey("write", DosWrite(h, &r, sizeof(r), &n));
        APIRET rc = DosRead(h, &r, sizeof(r), &n);
        outKey("read", rc);
        outKey("count", n);
        outKey("answer", r.code);
        return 0;
    }
    HPIPE h;
    APIRET rc = DosCreateNPipe(commandArgument(), &h, NP_ACCESS_DUPLEX | NP_NOINHERIT,
                               NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1, 4096, 4096, 0);
    outKey("created", rc);
    if (rc != NO_ERROR)
        return 1;
    outKey("connected", DosConnectNPipe(h));
    for (;;) {
        rc = DosRead(h, &r, sizeof(r), &n);
        if (rc != NO_ERROR || n != sizeof(r) || r.code == 99)
            break;
        r.code += 1;
        DosWrite(h, &r, sizeof(r), &n);
    }
    outKey("disconnected", DosDisConnectNPipe(h));
    char c;
    DosRead(HF_STDIN, &c, 1, &n);
    return 0;
}
