// Named pipes: a server and its clients in separate processes, message
// reads, busy instances, waits, and the ends of a connection.
#include <os2.h>
#include <os2/hostbridge.h>
#include <signal.h>

#include <atomic>
#include <string>

#include "killed_in_call.h"
#include "os2test.h"
#include "programs/pipe_record.h"

using namespace os2test;

namespace {

// The name is spelled in capitals with backslashes here; the first test also opens it in lower
// case with slashes, which must reach the same pipe.
constexpr const char *kServed = "\\PIPE\\CORVX0\\TEST\\SERVED";

// Gives the handle back and the result through rc. The action is checked only after a successful
// open, so callers that expect a refusal can drop the returned handle.
HFILE openPipe(const char *name, APIRET *rc, ULONG mode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE)
{
    HFILE h = 0;
    ULONG action = 0;
    *rc = DosOpen(name, &h, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS, mode, nullptr);
    if (*rc == NO_ERROR)
        EXPECT_EQ(action, ULONG(FILE_EXISTED));
    return h;
}

// Writes one whole record, zero but for its code. A success that wrote fewer bytes than a record
// fails the test; an error goes back to the caller, which may expect it.
APIRET sendCode(HFILE h, ULONG code)
{
    PipeRecord r{};
    r.code = code;
    ULONG n = 0;
    APIRET rc = DosWrite(h, &r, sizeof(r), &n);
    EXPECT_TRUE(rc != NO_ERROR || n == sizeof(r));
    return rc;
}

// A server process on the pipe, listening once DosWaitNPipe says so.
struct Server {
    // Members are set up in the order they are declared, so the input hold and the output capture
    // exist before the initializer of pid starts the program. Keep pid last.
    StdinHold hold;
    StdoutCapture cap;
    PID pid;
    explicit Server(const char *name) : pid(startProgram("pipe_child", std::string("serve ") + name, cap)) {}
    // Until the pipe exists: DosWaitNPipe gives 2 before that.
    APIRET waitListening(const char *name)
    {
        // Starting from "not found" gets the loop going. Only that result is tried again, up to
        // 20000 times with a sleep of 1 ms between; another result ends the loop, and a pipe that
        // exists is waited for inside DosWaitNPipe without a limit.
        APIRET rc = ERROR_FILE_NOT_FOUND;
        for (int i = 0; i < 20000 && rc == ERROR_FILE_NOT_FOUND; ++i) {
            rc = DosWaitNPipe(name, NP_INDEFINITE_WAIT);
            if (rc == ERROR_FILE_NOT_FOUND)
                DosSleep(1);
        }
        return rc;
    }
};

}  // namespace

TEST(NamedPipes, AServerAndAClientInTwoProcessesTalkInMessages)
{
    Server server(kServed);
    ASSERT_EQ(server.waitListening(kServed), NO_ERROR);
    APIRET rc;
    HFILE h = openPipe("/pipe/corvx0/test/served", &rc);  // the name in another spelling
    ASSERT_EQ(rc, NO_ERROR);
    ULONG type = 0, attr = 0;
    EXPECT_EQ(DosQueryHType(h, &type, &attr), NO_ERROR);
    EXPECT_EQ(type & 0xFF, ULONG(HANDTYPE_PIPE));
    ULONG state = 0;
    ASSERT_EQ(DosQueryNPHState(h, &state), NO_ERROR);
    // Three facts in one comparison: the server bit is clear, so this is the client end; the pipe
    // is of message type; the message read bit is clear, hence the switch below.
    EXPECT_EQ(state & (NP_END_SERVER | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE), ULONG(NP_TYPE_MESSAGE))
        << "a client starts in byte read mode";
    ASSERT_EQ(DosSetNPHState(h, NP_READMODE_MESSAGE), NO_ERROR);

    // The only instance is busy now.
    APIRET busy;
    openPipe(kServed, &busy);
    EXPECT_EQ(busy, ERROR_PIPE_BUSY);
    EXPECT_EQ(DosWaitNPipe(kServed, 30), ERROR_PIPE_BUSY) << "the time-out passes";

    // Two requests before any answer is read: each read gives one answer.
    ASSERT_EQ(sendCode(h, 1), NO_ERROR);
    ASSERT_EQ(sendCode(h, 10), NO_ERROR);
    PipeRecord r{};
    ULONG n = 0;
    ASSERT_EQ(DosRead(h, &r, sizeof(r) + 100, &n), NO_ERROR);
    EXPECT_EQ(n, sizeof(r));
    // The server answers a code with the next one: 1 gives 2, 10 gives 11.
    EXPECT_EQ(r.code, 2u);
    // A short buffer takes part of the message, the rest comes next.
    char part[100];
    EXPECT_EQ(DosRead(h, part, sizeof(part), &n), ERROR_MORE_DATA);
    EXPECT_EQ(n, sizeof(part));
    // The code lies within the first 100 bytes, so the first part is enough to show that this is
    // the answer to the second request.
    EXPECT_EQ(reinterpret_cast<PipeRecord *>(part)->code, 11u);
    EXPECT_EQ(DosRead(h, &r, sizeof(r), &n), NO_ERROR);
    // What is left of the same message. With records of 268 bytes, the count the next test
    // expects, that is 268 - 100 = 168.
    EXPECT_EQ(n, sizeof(r) - sizeof(part));

    // The server disconnects: end of file, and writes fail.
    ASSERT_EQ(sendCode(h, 99), NO_ERROR);
    // The server prints this field once it has disconnected. Waiting for it here orders the two
    // processes, so the read and the write below meet a pipe that is already disconnected.
    EXPECT_EQ(hexField(server.cap.readUntil("disconnected="), "disconnected"), 0u);
    // End of file is no error: the read succeeds, and only the count of 0 tells.
    EXPECT_EQ(DosRead(h, &r, sizeof(r), &n), NO_ERROR);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(sendCode(h, 1), ERROR_BROKEN_PIPE);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    // A disconnected instance still exists, so the answer is "busy" and not "not found".
    EXPECT_EQ(DosWaitNPipe(kServed, 0), ERROR_PIPE_BUSY) << "disconnected, not listening";
    openPipe(kServed, &busy);
    EXPECT_EQ(busy, ERROR_PIPE_BUSY);

    // SIGKILL leaves the server no chance to close its handle, so the instance has to go without
    // its help. The end of the process is awaited before the name is tried again.
    ASSERT_EQ(kill(os2QueryHostPid(server.pid), SIGKILL), 0);
    waitFor(server.pid);
    openPipe(kServed, &busy);
    EXPECT_EQ(busy, ERROR_FILE_NOT_FOUND) << "the instance went with its server";
}

TEST(NamedPipes, AChildUsesTheClientHandleItInherited)
{
    Server server(kServed);
    ASSERT_EQ(server.waitListening(kServed), NO_ERROR);
    APIRET rc;
    HFILE h = openPipe(kServed, &rc, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE);
    ASSERT_EQ(rc, NO_ERROR);
    // The child gets the handle as a number on its command line, which works because an inherited
    // handle keeps its value.
    ChildRun child = runChild("pipe_child", "client " + std::to_string(h));
    EXPECT_EQ(hexField(child.out, "write"), 0u) << child.out << child.err;
    EXPECT_EQ(hexField(child.out, "read"), 0u);
    EXPECT_EQ(hexField(child.out, "count"), 268u);
    EXPECT_EQ(hexField(child.out, "answer"), 8u);
    // The parent's handle is the same end.
    ASSERT_EQ(sendCode(h, 20), NO_ERROR);
    PipeRecord r{};
    ULONG n = 0;
    EXPECT_EQ(DosRead(h, &r, sizeof(r), &n), NO_ERROR);
    EXPECT_EQ(r.code, 21u);
    DosClose(h);
    ASSERT_EQ(kill(os2QueryHostPid(server.pid), SIGKILL), 0);
    waitFor(server.pid);
}

TEST(NamedPipes, UnknownNamesAndBadArguments)
{
    APIRET rc;
    openPipe("\\PIPE\\CORVX0\\NO\\SUCH", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosWaitNPipe("\\PIPE\\CORVX0\\NO\\SUCH", 10), ERROR_FILE_NOT_FOUND);
    HPIPE h;
    EXPECT_EQ(DosCreateNPipe("\\NOPIPE\\X", &h, NP_ACCESS_DUPLEX, 1, 0, 0, 0), ERROR_INVALID_NAME);
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\X", &h, NP_ACCESS_DUPLEX, 0, 0, 0, 0), ERROR_INVALID_PARAMETER)
        << "no instances";
    // The low byte of the mode is the instance count. The 1 makes that part valid, so only the
    // message read mode on a byte pipe is left to refuse.
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\X", &h, NP_ACCESS_DUPLEX, NP_READMODE_MESSAGE | 1, 0, 0, 0),
              ERROR_INVALID_PARAMETER)
        << "message reads of a byte pipe";
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\X", &h, 3, 1, 0, 0, 0), ERROR_INVALID_PARAMETER);
    HFILE r, w;
    // An unnamed pipe gives a handle that is valid but of the wrong kind, so the calls for named
    // pipes must answer ERROR_BAD_PIPE.
    ASSERT_EQ(DosCreatePipe(&r, &w, 0), NO_ERROR);
    EXPECT_EQ(DosConnectNPipe(r), ERROR_BAD_PIPE);
    EXPECT_EQ(DosSetNPHState(r, 0), ERROR_BAD_PIPE);
    DosClose(r);
    DosClose(w);
}

TEST(NamedPipes, InstancesNoWaitModeAndBytePipes)
{
    const char *name = "\\PIPE\\CORVX0\\BYTES";
    HPIPE s1, s2, s3;
    // The 2 in the low byte allows two instances of this name; s1 and s2 use them up.
    ASSERT_EQ(DosCreateNPipe(name, &s1, NP_ACCESS_DUPLEX, NP_NOWAIT | 2, 0, 0, 0), NO_ERROR);
    ASSERT_EQ(DosCreateNPipe(name, &s2, NP_ACCESS_DUPLEX, NP_NOWAIT | 2, 0, 0, 0), NO_ERROR);
    EXPECT_EQ(DosCreateNPipe(name, &s3, NP_ACCESS_DUPLEX, NP_NOWAIT | 2, 0, 0, 0), ERROR_PIPE_BUSY)
        << "two instances at most";
    ULONG state = 0;
    ASSERT_EQ(DosQueryNPHState(s1, &state), NO_ERROR);
    // The queried state carries the instance limit in its low byte too, next to the flags.
    EXPECT_EQ(state, ULONG(NP_END_SERVER | NP_NOWAIT | 2));
    APIRET rc;
    openPipe(name, &rc);
    EXPECT_EQ(rc, ERROR_PIPE_BUSY) << "no instance listens before DosConnectNPipe";
    // In no-wait mode this error is the expected course: the call returns at once but leaves the
    // instance listening, which the wait and the open below depend on.
    EXPECT_EQ(DosConnectNPipe(s1), ERROR_PIPE_NOT_CONNECTED) << "no-wait mode: listening, nobody yet";
    EXPECT_EQ(DosWaitNPipe(name, 0), NO_ERROR);
    HFILE c = openPipe(name, &rc);
    ASSERT_EQ(rc, NO_ERROR);
    // The same call now finds the client attached and reports success.
    EXPECT_EQ(DosConnectNPipe(s1), NO_ERROR);
    ULONG n = 0;
    char buf[32];
    // An open but empty pipe gives ERROR_NO_DATA, while a client that has closed gives success
    // with a count of 0, as checked further down.
    EXPECT_EQ(DosRead(s1, buf, sizeof(buf), &n), ERROR_NO_DATA) << "nothing yet, no-wait mode";
    ASSERT_EQ(DosWrite(c, "0123456789", 10, &n), NO_ERROR);
    ASSERT_EQ(DosWrite(c, "abcdefghij", 10, &n), NO_ERROR);
    // A byte pipe keeps no boundaries.
    ULONG got = 0;
    // The 20 bytes may come in one read or several. The count is added after ERROR_NO_DATA as
    // well, so the loop relies on that result setting n to 0.
    while (got < 20) {
        APIRET r = DosRead(s1, buf + got, sizeof(buf) - got, &n);
        ASSERT_TRUE(r == NO_ERROR || r == ERROR_NO_DATA) << r;
        got += n;
    }
    EXPECT_EQ(std::string(buf, 20), "0123456789abcdefghij");
    EXPECT_EQ(DosClose(c), NO_ERROR);
    EXPECT_EQ(DosRead(s1, buf, sizeof(buf), &n), NO_ERROR);
    EXPECT_EQ(n, 0u) << "the client went";
    EXPECT_EQ(DosDisConnectNPipe(s1), NO_ERROR);
    // After the server's own disconnect the read is an error, no longer an end of file.
    EXPECT_EQ(DosRead(s1, buf, sizeof(buf), &n), ERROR_PIPE_NOT_CONNECTED);
    EXPECT_EQ(DosClose(s1), NO_ERROR);
    // s2 is still open, so with a limit of two s3 can only take the place that s1 left.
    EXPECT_EQ(DosCreateNPipe(name, &s3, NP_ACCESS_DUPLEX, NP_NOWAIT | 2, 0, 0, 0), NO_ERROR)
        << "a closed instance makes room";
    EXPECT_EQ(DosClose(s2), NO_ERROR);
    EXPECT_EQ(DosClose(s3), NO_ERROR);
    // With the last instance closed the name itself is gone: "not found" instead of "busy".
    openPipe(name, &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

namespace {

enum class PipeWait { Connect, WaitNPipe, Read };

// Shared by the test and the thread it kills. The starting values -1 and 0xFFFF stay if the call
// never comes back, so they fail the checks.
struct Waiting {
    HPIPE pipe;
    PipeWait call;
    std::atomic<int> ready{0};
    std::atomic<int> handlerRan{0};
    std::atomic<int> handlerRanAtReturn{-1};
    std::atomic<ULONG> rc{0xFFFF};
};
// The exception handler gets no argument of the test's own, so it finds the record here. It points
// to a local of the test loop: set before the thread starts, and used until that thread has been
// waited for.
Waiting *gWaiting;

// Passes on everything but the kill. For a kill it counts and continues execution, so the thread
// survives and its pipe call can return with a result to store.
ULONG APIENTRY continueAfterKill(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (rep->ExceptionNum != XCPT_ASYNC_PROCESS_TERMINATE)
        return XCPT_CONTINUE_SEARCH;
    ++gWaiting->handlerRan;
    return XCPT_CONTINUE_EXECUTION;
}

void APIENTRY waitOnPipe(ULONG)
{
    EXCEPTIONREGISTRATIONRECORD reg{nullptr, continueAfterKill};
    DosSetExceptionHandler(&reg);
    // Set only after the handler is in place. A kill that came earlier would end the thread with
    // nothing recorded.
    gWaiting->ready = 1;
    char buf[16];
    ULONG n;
    switch (gWaiting->call) {
    case PipeWait::Connect:   gWaiting->rc = DosConnectNPipe(gWaiting->pipe); break;
    case PipeWait::WaitNPipe: gWaiting->rc = DosWaitNPipe("\\PIPE\\CORVX0\\WAITED", NP_INDEFINITE_WAIT); break;
    case PipeWait::Read:      gWaiting->rc = DosRead(gWaiting->pipe, buf, sizeof(buf), &n); break;
    }
    // Taken right after the call returns: a 1 shows that the handler ran before the interrupted
    // call came back.
    gWaiting->handlerRanAtReturn = gWaiting->handlerRan.load();
    DosUnsetExceptionHandler(&reg);
}

}  // namespace

TEST(NamedPipes, DosKillThreadEndsTheWaitsWithInterrupt)
{
    HPIPE s, r;
    ASSERT_EQ(DosCreateNPipe("\\PIPE\\CORVX0\\WAITED", &s, NP_ACCESS_DUPLEX, NP_TYPE_MESSAGE | 1, 0, 0, 0),
              NO_ERROR);
    // A connected server end whose reads wait.
    const char *readName = "\\PIPE\\CORVX0\\READ";
    ASSERT_EQ(DosCreateNPipe(readName, &r, NP_ACCESS_DUPLEX, NP_NOWAIT | NP_TYPE_MESSAGE | 1, 0, 0, 0), NO_ERROR);
    ASSERT_EQ(DosConnectNPipe(r), ERROR_PIPE_NOT_CONNECTED);
    APIRET rc;
    HFILE client = openPipe(readName, &rc);
    ASSERT_EQ(rc, NO_ERROR);
    ASSERT_EQ(DosConnectNPipe(r), NO_ERROR);
    // Sets message reads and, by leaving out NP_NOWAIT, turns waiting on. The pipe was created in
    // no-wait mode so that the DosConnectNPipe above would return without a client.
    ASSERT_EQ(DosSetNPHState(r, NP_READMODE_MESSAGE), NO_ERROR);
    // The order counts for s: the connect case leaves it listening, and it must be disconnected
    // again or DosWaitNPipe would succeed at once.
    struct {
        const char *what;
        PipeWait call;
        HPIPE pipe;
    } cases[] = {{"DosConnectNPipe", PipeWait::Connect, s},
                 {"DosWaitNPipe", PipeWait::WaitNPipe, s},
                 {"DosRead", PipeWait::Read, r}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Waiting w;
        w.pipe = c.pipe;
        w.call = c.call;
        gWaiting = &w;
        TID t;
        ASSERT_EQ(DosCreateThread(&t, waitOnPipe, 0, 0, 0x10000), NO_ERROR);
        while (!w.ready)
            DosSleep(1);
        ASSERT_EQ(DosKillThread(t), NO_ERROR);
        // The thread writes into w, a local of this round, so it has to be gone before w is.
        DosWaitThread(&t, DCWW_WAIT);
        EXPECT_EQ(w.rc.load(), ULONG(ERROR_INTERRUPT));
        EXPECT_EQ(w.handlerRanAtReturn.load(), 1);
        if (c.call == PipeWait::Connect)
            ASSERT_EQ(DosDisConnectNPipe(s), NO_ERROR);  // it listened: back to disconnected for the wait
    }
    // The read that was ended took nothing away.
    ULONG n;
    ASSERT_EQ(DosWrite(client, "late", 4, &n), NO_ERROR);
    char buf[8] = {};
    EXPECT_EQ(DosRead(r, buf, sizeof(buf), &n), NO_ERROR);
    EXPECT_STREQ(buf, "late");
    for (HFILE h : {client, HFILE(r), HFILE(s)})
        EXPECT_EQ(DosClose(h), NO_ERROR);
}

namespace {

// The handles a round has open. Zero means there is nothing to close.
struct PipeKillSubject {
    HPIPE server;
    HFILE client;
};

// One full life of a pipe: create, listen, open, connect, pass a byte, close both ends. It stops
// at the first unexpected result and leaves its open handles in the subject for closeLeftPipe.
APIRET pipeRound(void *subject)
{
    auto *k = static_cast<PipeKillSubject *>(subject);
    const char *name = "\\PIPE\\CORVX0\\KILLED";
    // The handles are noted by the calls themselves: a kill lands before
    // or after a call, never inside.
    APIRET rc = DosCreateNPipe(name, &k->server, NP_ACCESS_DUPLEX, NP_NOWAIT | NP_TYPE_MESSAGE | 1, 0, 0, 0);
    if (rc != NO_ERROR)
        return rc;
    HPIPE s = k->server;
    if ((rc = DosConnectNPipe(s)) != ERROR_PIPE_NOT_CONNECTED)
        return rc;
    ULONG action, n = 0;
    if ((rc = DosOpen(name, &k->client, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, 0x42, nullptr)) != NO_ERROR)
        return rc;
    HFILE c = k->client;
    char b = 'k';
    if ((rc = DosConnectNPipe(s)) != NO_ERROR || (rc = DosWrite(c, &b, 1, &n)) != NO_ERROR)
        return rc;
    // The server end is in no-wait mode, so an empty pipe is simply asked again.
    while ((rc = DosRead(s, &b, 1, &n)) == ERROR_NO_DATA)
        ;
    // The field is cleared only after the close succeeded, so a handle that is still open stays on
    // record.
    if (rc == NO_ERROR && (rc = DosClose(c)) == NO_ERROR)
        k->client = 0;
    if (rc == NO_ERROR && (rc = DosClose(s)) == NO_ERROR)
        k->server = 0;
    return rc;
}

// Closes what a broken round left. The pipe allows a single instance, so a server handle left open
// would make the next round's create fail as busy. Clearing both fields makes a second call
// harmless.
void closeLeftPipe(void *subject)
{
    auto *k = static_cast<PipeKillSubject *>(subject);
    if (k->client)
        DosClose(k->client);
    if (k->server)
        DosClose(k->server);
    k->client = k->server = 0;
}

}  // namespace

TEST(NamedPipes, CallsWorkAfterAThreadIsKilledInOne)
{
    PipeKillSubject subject{};
    expectCallsWorkAfterKills(pipeRound, &subject, closeLeftPipe);
}
