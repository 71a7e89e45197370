#pragma once

#include <sys/types.h>

namespace cardioid {

// The system calls through which the file services read, create, write, sync,
// link, rename and close work files. The table holds the C library's calls;
// a test puts a failing one in the place of any of them to see how each
// fault ends.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* data, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
};

// The table in use.
SystemCalls& System();

}  // namespace cardioid
