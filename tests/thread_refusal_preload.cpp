// A library preloaded into a program of this build that lets it start as many threads as
// TRIVELOX_THREADS_ALLOWED says and refuses every later one. TRIVELOX_THREAD_REFUSAL says how:
// unset, with EAGAIN, as a limit on processes does; "bad_alloc", by throwing std::bad_alloc where
// the thread would start, as an allocation for it does when memory runs out; "runtime_error", by
// throwing std::runtime_error, an exception that is no refusal of threads or memory at all. A
// thrown one leaves pthread_create, which is declared not to throw, through std::terminate with
// the exception in hand: the end of a program whose exception nothing catches.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> started{0};

// Throws the exception TRIVELOX_THREAD_REFUSAL names, if it names one.
void throw_named_refusal() {
  const char* how = std::getenv("TRIVELOX_THREAD_REFUSAL");
  const std::string_view refusal = how != nullptr ? how : "";
  if (refusal == "bad_alloc") {
    throw std::bad_alloc();
  }
  if (refusal == "runtime_error") {
    throw std::runtime_error("an exception that is no refusal, thrown by the test's preload");
  }
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  const char* allowed = std::getenv("TRIVELOX_THREADS_ALLOWED");
  if (allowed != nullptr && started.fetch_add(1) >= std::atol(allowed)) {
    throw_named_refusal();
    return EAGAIN;
  }
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, start, argument);
}
