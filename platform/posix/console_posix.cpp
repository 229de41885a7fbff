#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/console.h"

namespace platform {

bool IsTerminal(ConsoleStream stream) {
  return isatty(stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool WriteText(ConsoleStream stream, std::string_view text) {
  std::FILE* file = stream == ConsoleStream::kOutput ? stdout : stderr;
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool TakeStopRequests(std::function<void(int status)> onStop, std::string* error) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // Blocked here, the signals stay blocked in every thread started later, so only sigwait takes
  // them and the handler may lock and call what it likes.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    std::thread([set, onStop = std::move(onStop)] {
      for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) onStop(128 + signal);
      }
    }).detach();
  } catch (const std::system_error& failure) {
    *error = failure.what();
    return false;
  }
  return true;
}

}  // namespace platform
