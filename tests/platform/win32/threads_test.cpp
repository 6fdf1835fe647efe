/*
 * Checks the thread, handle, critical section and HRESULT functions. The thread tests share a
 * Shared object with Worker, which records its id and last error and then blocks until the test
 * releases it. This lets the test see the thread still running before the release.
 */
#include "platform/win32/threads.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"
#include "platform/win32/sync.h"

namespace {

// lastErrorSeen starts at 1, so reading ERROR_SUCCESS (0) afterwards shows that Worker really
// stored the new thread's own value.
struct Shared {
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  DWORD workerId = 0;
  DWORD lastErrorSeen = 1;
};

unsigned Worker(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  shared->workerId = GetCurrentThreadId();
  shared->lastErrorSeen = GetLastError();  // each thread starts with its own last error
  // Blocks until the test stores true and notifies, so the zero-timeout wait before the release
  // must time out.
  shared->release.wait(false);
  ++shared->runs;
  return 1;
}

}  // namespace

TEST(Threads, StartWaitAndClose) {
  Shared shared;
  // If the worker sees ERROR_SUCCESS while this thread still reads ERROR_BUSY, last error is kept
  // per thread, not shared or inherited.
  SetLastError(ERROR_BUSY);
  unsigned id = 0;
  const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Worker, &shared, 0, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  shared.release = true;
  shared.release.notify_one();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(shared.runs, 1);
  EXPECT_EQ(shared.workerId, id);
  EXPECT_NE(shared.workerId, GetCurrentThreadId());
  EXPECT_EQ(shared.lastErrorSeen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  EXPECT_TRUE(CloseHandle(thread));
  // A handle already closed fails to close again and to wait, setting ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

TEST(Threads, FailureHookStartsNothing) {
  Shared shared;
  shared.release = true;
  // Only the next start fails; release is already true, so the second worker returns at once.
  vxplat::FailThreadStarts(1);
  EXPECT_EQ(_beginthreadex(nullptr, 0, Worker, &shared, 0, nullptr), 0u);
  const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Worker, &shared, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(shared.runs, 1);
  CloseHandle(thread);
}

TEST(CriticalSection, IsRecursiveOnOneThread) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
  EXPECT_EQ(section.mutex, nullptr);
}

TEST(Hresult, FromWin32) {
  EXPECT_EQ(HRESULT_FROM_WIN32(0), 0);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), static_cast<HRESULT>(0x8007000D));
  // Only the low 16 bits are kept: 0x12345678 becomes 0x80070000 | 0x5678.
  EXPECT_EQ(HRESULT_FROM_WIN32(0x12345678), static_cast<HRESULT>(0x80075678));
  EXPECT_EQ(HRESULT_FROM_WIN32(0x80004002), static_cast<HRESULT>(0x80004002));  // already negative
  EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
}
