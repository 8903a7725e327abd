// A library preloaded into a program of this build that lets it start as many threads as
// TRIVELOX_THREADS_ALLOWED says and refuses every later one with EAGAIN, as a limit on processes
// does.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> started{0};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  const char* allowed = std::getenv("TRIVELOX_THREADS_ALLOWED");
  if (allowed != nullptr && started.fetch_add(1) >= std::atol(allowed)) {
    return EAGAIN;
  }
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, start, argument);
}
