/*
 * Hands out one shared, changeable table of C library calls, built on first use.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace cardioid {

SystemCalls& System() {
  // The C library's open is variadic, so a lambda gives it the fixed signature the table needs.
  static SystemCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::read,
      ::write,
      ::ftruncate,
      ::fsync,
      ::linkat,
      ::rename,
      ::close,
  };
  return calls;
}

}  // namespace cardioid
