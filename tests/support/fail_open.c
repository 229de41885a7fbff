// Preloaded into a program under test: opening for reading any path that contains the text in
// FERROBOX_FAIL_OPEN fails with EIO, as a failing disk would. Other opens pass through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// The setting is read on each call, so it can change while the program runs. The text is sought
// anywhere in the path as passed: "data" refuses both "/data/a" and "b/data.bin". A path relative
// to a folder descriptor is not expanded first.
static int Refused(const char* path, int flags) {
  const char* pattern = getenv("FERROBOX_FAIL_OPEN");
  // An empty pattern is ruled out before strstr, which would find it in every path. The access
  // mode is masked and compared, since O_RDONLY is 0 on Linux and has no bit to test; O_RDWR opens
  // pass.
  return pattern != NULL && *pattern != '\0' && path != NULL && (flags & O_ACCMODE) == O_RDONLY &&
         strstr(path, pattern) != NULL;
}

static mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(arguments, mode_t) : 0;
}

// A variadic call cannot be forwarded as it stands, so the mode is picked out and passed on by
// itself. RTLD_NEXT finds the definition after this library's; calling the function by its name
// would come back here and recurse. The pointer goes through memcpy because ISO C has no cast from
// data to function pointers.
#define FORWARD_OPENAT(name)                                                \
  int name(int folder, const char* path, int flags, ...) {                  \
    va_list arguments;                                                      \
    va_start(arguments, flags);                                             \
    const mode_t mode = ModeArgument(flags, arguments);                     \
    va_end(arguments);                                                      \
    if (Refused(path, flags)) {                                             \
      errno = EIO;                                                          \
      return -1;                                                            \
    }                                                                       \
    void* symbol = dlsym(RTLD_NEXT, #name);                                 \
    int (*next)(int, const char*, int, ...);                                \
    memcpy(&next, &symbol, sizeof next);                                    \
    return next(folder, path, flags, mode);                                 \
  }

#define FORWARD_OPEN(name)                                                  \
  int name(const char* path, int flags, ...) {                              \
    va_list arguments;                                                      \
    va_start(arguments, flags);                                             \
    const mode_t mode = ModeArgument(flags, arguments);                     \
    va_end(arguments);                                                      \
    if (Refused(path, flags)) {                                             \
      errno = EIO;                                                          \
      return -1;                                                            \
    }                                                                       \
    void* symbol = dlsym(RTLD_NEXT, #name);                                 \
    int (*next)(const char*, int, ...);                                     \
    memcpy(&next, &symbol, sizeof next);                                    \
    return next(path, flags, mode);                                         \
  }

// Programs may link to the 64-bit names directly, so each name is wrapped and forwards to its own
// namesake.
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
FORWARD_OPEN(open)
FORWARD_OPEN(open64)
