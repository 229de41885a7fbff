// The console a command-line program runs in: whether its output reaches a terminal, and the
// requests to stop (Ctrl+C, closing the terminal, a termination request) that arrive through it.
#ifndef FERROBOX_PLATFORM_CONSOLE_H_
#define FERROBOX_PLATFORM_CONSOLE_H_

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class ConsoleStream { kOutput, kError };

// True when the stream is a terminal (a person watches it), false for a file or a pipe.
bool IsTerminal(ConsoleStream stream);

// Writes UTF-8 text to the stream (stdout or stderr, after what they hold buffered): a console
// shows it in its own characters, a file or pipe receives the bytes. False when it could not be
// written in full.
bool WriteText(ConsoleStream stream, std::string_view text);

// From now on, every request to stop the process is handed to onStop on a thread of its own
// instead of ending the process, with the exit status a process stopped that way conventionally
// ends with (128 + the signal's number on POSIX). onStop may be called more than once and may end
// the process itself. Call once, before starting other threads, so that they do not take the
// requests themselves. False with the reason in *error when the thread cannot start.
bool TakeStopRequests(std::function<void(int status)> onStop, std::string* error);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_CONSOLE_H_
