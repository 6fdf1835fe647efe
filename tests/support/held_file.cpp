/*
 * Spawns the holder program with its standard input and output on two pipes and waits for its
 * one-byte answer; the destructor later ends it by closing the input pipe and reaping it.
 */
#include "tests/support/held_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace vxtest {

HeldFile::HeldFile(const std::string& path) {
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps these ends out of the child; only the dup2 copies on descriptors 0 and 1
  // survive the exec.
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  const std::string program = VX_HOLD_FILE_PROGRAM;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
  const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  m_toChild = toChild[1];
  if (spawned != 0) {
    ::close(fromChild[0]);
    throw std::runtime_error("cannot start " + program);
  }
  char answer = 0;
  // A failed read, end of file or any byte other than 'H' leaves Held() false.
  m_held = ::read(fromChild[0], &answer, 1) == 1 && answer == 'H';
  ::close(fromChild[0]);
}

HeldFile::~HeldFile() {
  ::close(m_toChild);  // end of input: the holder lets go and ends
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

}  // namespace vxtest
