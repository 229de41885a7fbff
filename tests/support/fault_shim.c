// Test-only LD_PRELOAD library that makes chosen file operations fail, to see how the product
// copes with errors that real disks and limits give only rarely. Configured by environment:
//   FERROBOX_FAULT_FILE   fnmatch pattern for the last component of the path an open names;
//                         only files opened under such a name are touched (open also covers
//                         opendir)
//   FERROBOX_FAULT_CALL   open | read | write | fsync: that call fails with FERROBOX_FAULT_ERRNO
//                         thread: starting a thread fails with EAGAIN, whatever the file;
//                         (read covers read/pread, write covers write/pwrite);
//                         change: every read returns the bytes altered, differently each time,
//                         like a file rewritten while it is read;
//                         shrink: reads see the file end at FERROBOX_FAULT_SIZE bytes
//                         grow: positioned reads see the file go on to FERROBOX_FAULT_SIZE bytes,
//                         like a file still being written
//   FERROBOX_FAULT_ERRNO  EIO, EMFILE, ENFILE, ENOMEM, ENOSPC, EACCES, ENOENT or a number
//   FERROBOX_FAULT_SKIP   how many matching calls succeed before the faults begin (default 0):
//                         opens in all, or the reads, writes or flushes since the last matching
//                         open
// Settings are read on every call, so a test may change them between its cases.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxDescriptors = 1 << 16 };
enum Mode { kNone, kOpen, kRead, kWrite, kFsync, kChange, kShrink, kGrow, kThread };

static atomic_uchar s_tracked[kMaxDescriptors];
static atomic_long s_opens;
static atomic_long s_threads;
static atomic_long s_calls;  // since the last matching open
static atomic_uint s_changes;

static enum Mode Mode(void) {
  const char* call = getenv("FERROBOX_FAULT_CALL");
  if (call == NULL) return kNone;
  if (strcmp(call, "open") == 0) return kOpen;
  if (strcmp(call, "read") == 0) return kRead;
  if (strcmp(call, "write") == 0) return kWrite;
  if (strcmp(call, "fsync") == 0) return kFsync;
  if (strcmp(call, "change") == 0) return kChange;
  if (strcmp(call, "shrink") == 0) return kShrink;
  if (strcmp(call, "grow") == 0) return kGrow;
  if (strcmp(call, "thread") == 0) return kThread;
  return kNone;
}

static int FaultErrno(void) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"EIO", EIO},       {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENOMEM", ENOMEM},
                {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"ENOENT", ENOENT}};
  const char* name = getenv("FERROBOX_FAULT_ERRNO");
  if (name == NULL) return EIO;
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(name, kNames[i].name) == 0) return kNames[i].value;
  }
  return atoi(name);
}

static int Matches(const char* path) {
  const char* pattern = getenv("FERROBOX_FAULT_FILE");
  if (pattern == NULL || path == NULL) return 0;
  // The last component, also of a folder named with a trailing separator.
  size_t end = strlen(path);
  while (end > 1 && path[end - 1] == '/') --end;
  size_t begin = end;
  while (begin > 0 && path[begin - 1] != '/') --begin;
  char last[256];
  if (end - begin >= sizeof last) return 0;
  memcpy(last, path + begin, end - begin);
  last[end - begin] = '\0';
  return fnmatch(pattern, last, 0) == 0;
}

static int Tracked(int descriptor) {
  return descriptor >= 0 && descriptor < kMaxDescriptors && s_tracked[descriptor];
}

static void Track(int descriptor, int on) {
  if (descriptor >= 0 && descriptor < kMaxDescriptors) s_tracked[descriptor] = (unsigned char)on;
}

// True when this matching call is to fail (after the first FERROBOX_FAULT_SKIP of them).
static int Due(atomic_long* counter) {
  const char* skip = getenv("FERROBOX_FAULT_SKIP");
  return atomic_fetch_add(counter, 1) >= (skip ? atol(skip) : 0);
}

typedef void (*Function)(void);

// The next definition of name: the C library's, or a sanitizer's in front of it.
static Function Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  Function function;
  memcpy(&function, &symbol, sizeof function);  // ISO C has no cast from data to function
  return function;
}

static int OpenCommon(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (Mode() == kOpen && Matches(path) && Due(&s_opens)) {
    errno = FaultErrno();
    return -1;
  }
  int descriptor;
  if (folder == -1000) {
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next(name);
    descriptor = real(path, flags, mode);
  } else {
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))Next(name);
    descriptor = real(folder, path, flags, mode);
  }
  if (descriptor >= 0) {
    const int matches = Matches(path);
    Track(descriptor, matches);
    if (matches) s_calls = 0;
  }
  return descriptor;
}

static mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenCommon("open", -1000, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenCommon("open64", -1000, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenCommon("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenCommon("openat64", folder, path, flags, mode);
}

// The C library opens folders without going through open, so opendir is caught by itself.
DIR* opendir(const char* path) {
  if (Mode() == kOpen && Matches(path) && Due(&s_opens)) {
    errno = FaultErrno();
    return NULL;
  }
  DIR* (*real)(const char*) = (DIR * (*)(const char*)) Next("opendir");
  return real(path);
}

int close(int descriptor) {
  Track(descriptor, 0);
  int (*real)(int) = (int (*)(int))Next("close");
  return real(descriptor);
}

// Applies the read faults around a real read of size bytes at offset.
static ssize_t AfterRead(int descriptor, void* buffer, ssize_t count) {
  if (count > 0 && Mode() == kChange && Tracked(descriptor)) {
    const unsigned char key = (unsigned char)(atomic_fetch_add(&s_changes, 1) % 31 + 1);
    unsigned char* bytes = buffer;
    for (ssize_t i = 0; i < count; ++i) bytes[i] ^= key;
  }
  return count;
}

static int ReadFails(int descriptor) {
  if (Mode() == kRead && Tracked(descriptor) && Due(&s_calls)) {
    errno = FaultErrno();
    return 1;
  }
  return 0;
}

static off_t FaultSize(void) {
  const char* limit = getenv("FERROBOX_FAULT_SIZE");
  return limit ? (off_t)atoll(limit) : 0;
}

static size_t ShrunkSize(int descriptor, off_t offset, size_t size) {
  if (Mode() != kShrink || !Tracked(descriptor)) return size;
  const off_t end = FaultSize();
  if (offset >= end) return 0;
  return (off_t)size > end - offset ? (size_t)(end - offset) : size;
}

ssize_t read(int descriptor, void* buffer, size_t size) {
  if (ReadFails(descriptor)) return -1;
  ssize_t (*real)(int, void*, size_t) = (ssize_t(*)(int, void*, size_t))Next("read");
  return AfterRead(descriptor, buffer, real(descriptor, buffer, size));
}

static ssize_t PreadCommon(const char* name, int descriptor, void* buffer, size_t size,
                           off_t offset) {
  if (ReadFails(descriptor)) return -1;
  size = ShrunkSize(descriptor, offset, size);
  if (size == 0) return 0;
  ssize_t (*real)(int, void*, size_t, off_t) = (ssize_t(*)(int, void*, size_t, off_t))Next(name);
  ssize_t count = real(descriptor, buffer, size, offset);
  if (count >= 0 && (size_t)count < size && Mode() == kGrow && Tracked(descriptor)) {
    // What was appended after the real end, as far as the grown size reaches.
    const off_t end = FaultSize();
    const off_t at = offset + count;
    const size_t more = at >= end                                  ? 0
                        : (off_t)(size - (size_t)count) > end - at ? (size_t)(end - at)
                                                                   : size - (size_t)count;
    memset((char*)buffer + count, 'g', more);
    count += (ssize_t)more;
  }
  return AfterRead(descriptor, buffer, count);
}

ssize_t pread(int descriptor, void* buffer, size_t size, off_t offset) {
  return PreadCommon("pread", descriptor, buffer, size, offset);
}

ssize_t pread64(int descriptor, void* buffer, size_t size, off_t offset) {
  return PreadCommon("pread64", descriptor, buffer, size, offset);
}

static int WriteFails(int descriptor) {
  if (Mode() == kWrite && Tracked(descriptor) && Due(&s_calls)) {
    errno = FaultErrno();
    return 1;
  }
  return 0;
}

ssize_t write(int descriptor, const void* buffer, size_t size) {
  if (WriteFails(descriptor)) return -1;
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Next("write");
  return real(descriptor, buffer, size);
}

ssize_t pwrite(int descriptor, const void* buffer, size_t size, off_t offset) {
  if (WriteFails(descriptor)) return -1;
  ssize_t (*real)(int, const void*, size_t, off_t) =
      (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite");
  return real(descriptor, buffer, size, offset);
}

ssize_t pwrite64(int descriptor, const void* buffer, size_t size, off_t offset) {
  if (WriteFails(descriptor)) return -1;
  ssize_t (*real)(int, const void*, size_t, off_t) =
      (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite64");
  return real(descriptor, buffer, size, offset);
}

static int SyncCommon(const char* name, int descriptor) {
  if (Mode() == kFsync && Tracked(descriptor) && Due(&s_calls)) {
    errno = FaultErrno();
    return -1;
  }
  int (*real)(int) = (int (*)(int))Next(name);
  return real(descriptor);
}

int fsync(int descriptor) { return SyncCommon("fsync", descriptor); }

int fdatasync(int descriptor) { return SyncCommon("fdatasync", descriptor); }

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  if (Mode() == kThread && Due(&s_threads)) return EAGAIN;
  int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
      (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))Next("pthread_create");
  return real(thread, attributes, start, argument);
}
