// SysV semaphores and shared memory in the driver's own process, whose
// threads are killed in the middle of the calls: the sets, values, undo
// entries and segment records stay whole and the calls keep working.
#include <gtest/gtest.h>

#include "../../platform/killed_in_call.h"

extern "C" {
struct SemBuf {
    unsigned short sem_num;
    short sem_op;
    short sem_flg;
};
int _std_semget(long key, int nsems, int semflg);
int _std_semctl(int semid, int semnum, int cmd, ...);
int _std_semop(int semid, SemBuf *sops, unsigned nsops);
int _std_shmget(long key, unsigned size, int shmflg);
void *_std_shmat(int shmid, const void *shmaddr, int shmflg);
int _std_shmdt(const void *shmaddr);
}

namespace {

constexpr int kIpcCreat = 01000, kSemUndo = 010000, kGetVal = 5, kGetAll = 6, kSetVal = 8;

// Takes and gives back units of both semaphores in one call, with undo
// entries that come and go, under the set's and the global mutex.
APIRET semRound(void *)
{
    int id = _std_semget(0x4B1, 2, kIpcCreat | 0600);
    if (id < 0)
        return 1;
    SemBuf ops[4] = {{0, -1, kSemUndo}, {1, 2, kSemUndo}, {0, 1, kSemUndo}, {1, -2, kSemUndo}};
    if (_std_semop(id, ops, 4) != 0)
        return 2;
    unsigned short values[2];
    if (_std_semctl(id, 0, kGetAll, values) != 0 || values[0] != 1 || values[1] != 0)
        return 3;
    return 0;
}

// Attaches and detaches a segment, counting under the table's mutex.
APIRET shmRound(void *)
{
    int id = _std_shmget(0x4B2, 4096, kIpcCreat | 0600);
    if (id < 0)
        return 1;
    void *pv = _std_shmat(id, nullptr, 0);
    if (pv == reinterpret_cast<void *>(-1))
        return 2;
    return _std_shmdt(pv) == 0 ? 0 : 3;
}

}  // namespace

TEST(SysVSemaphoresKilled, CallsKeepWorkingAfterThreadsAreKilledInThem)
{
    int id = _std_semget(0x4B1, 2, kIpcCreat | 0600);
    ASSERT_GE(id, 0);
    ASSERT_EQ(_std_semctl(id, 0, kSetVal, 1), 0);
    os2test::expectCallsWorkAfterKills(semRound, nullptr);
    EXPECT_EQ(_std_semctl(id, 0, kGetVal), 1);
    EXPECT_EQ(_std_semctl(id, 1, kGetVal), 0);
}

TEST(SysVSharedMemoryKilled, CallsKeepWorkingAfterThreadsAreKilledInThem)
{
    os2test::expectCallsWorkAfterKills(shmRound, nullptr);
}
