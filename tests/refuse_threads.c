/* Preloaded by the tests: pthread_create refuses with EAGAIN, as a system out of threads does,
   once VT_THREADS_ALLOWED threads have been started (0 when unset: every one is refused). At the
   end the number of threads asked for is written to the file VT_THREADS_ASKED names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*CreateFunction)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_long started;

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  const char* allowed = getenv("VT_THREADS_ALLOWED");
  const long limit = allowed != NULL ? atol(allowed) : 0;
  if (atomic_fetch_add(&started, 1) >= limit) return EAGAIN;
  const CreateFunction real = (CreateFunction)dlsym(RTLD_NEXT, "pthread_create");
  return real != NULL ? real(thread, attributes, start, argument) : EAGAIN;
}

__attribute__((destructor)) static void TellThreadsAsked(void) {
  const char* path = getenv("VT_THREADS_ASKED");
  if (path == NULL) return;
  FILE* file = fopen(path, "w");
  if (file == NULL) return;
  fprintf(file, "%ld\n", atomic_load(&started));
  fclose(file);
}
