// Facts about the running process that callers size their work by, and the system's own words
// for its errors.
#ifndef FERROBOX_PLATFORM_PROCESS_H_
#define FERROBOX_PLATFORM_PROCESS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The system's error numbers for failures the product detects itself, for SystemErrorText.
extern const int kErrorOutOfMemory;
extern const int kErrorCancelled;
extern const int kErrorInputOutput;

// How many files the process may hold open at once (its soft limit); SIZE_MAX when unlimited.
// Asked of the system on every call, since the limit may change while the process runs.
std::size_t OpenFileLimit();

// The value of the process's environment variable name; false (value untouched) when it is not
// set. Thread-safe as long as nothing changes the environment meanwhile.
bool EnvironmentValue(std::u16string_view name, std::u16string* value);

// The system's short text for an error number (errno on POSIX), e.g. "No space left on device".
// Thread-safe.
std::u16string SystemErrorText(int error);

// The system's short text for what status names: its error's for kSystem, the system's own words
// for a folder or for a special file where a file was expected; empty for ok and for the kinds the
// system has no words for. Thread-safe.
std::u16string SystemErrorText(const Status& status);

}  // namespace platform

#endif  // FERROBOX_PLATFORM_PROCESS_H_
