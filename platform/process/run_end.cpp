#include "platform/process/run_end.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vxplat {
namespace {

struct RunState {
  std::mutex mutex;
  std::condition_variable ended;               // the run has ended
  bool hasEnded = false;                       // guarded by mutex
  std::vector<std::function<void()>*> onEnds;  // guarded by mutex: the calls of the live watches
};

// Never destroyed: a worker may still wait here while exit() runs the static destructors.
RunState& State() {
  static auto* state = new RunState;
  return *state;
}

}  // namespace

void StartRun() {
  RunState& state = State();
  std::lock_guard lock(state.mutex);
  state.hasEnded = false;
}

void EndRun() {
  RunState& state = State();
  {
    std::lock_guard lock(state.mutex);
    if (state.hasEnded) return;
    state.hasEnded = true;
    // Under the lock, so that a watch cannot go away during its call.
    for (auto* onEnd : state.onEnds) (*onEnd)();
  }
  state.ended.notify_all();
}

bool RunEnded() {
  RunState& state = State();
  std::lock_guard lock(state.mutex);
  return state.hasEnded;
}

bool WaitForRunEnd(DWORD ms) {
  RunState& state = State();
  std::unique_lock lock(state.mutex);
  auto hasEnded = [&state] { return state.hasEnded; };
  if (ms == INFINITE) {
    state.ended.wait(lock, hasEnded);
    return true;
  }
  return state.ended.wait_for(lock, std::chrono::milliseconds(ms), hasEnded);
}

RunEndWatch::RunEndWatch(std::function<void()> onEnd) : m_onEnd(std::move(onEnd)) {
  RunState& state = State();
  std::lock_guard lock(state.mutex);
  state.onEnds.push_back(&m_onEnd);
}

RunEndWatch::~RunEndWatch() {
  RunState& state = State();
  std::lock_guard lock(state.mutex);
  state.onEnds.erase(std::find(state.onEnds.begin(), state.onEnds.end(), &m_onEnd));
}

}  // namespace vxplat
