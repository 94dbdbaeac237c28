/* A host of the VellumApp device interface: loads libvellum.so, starts the
 * scan box, prints every decoded text on its own line and releases the box
 * on Ctrl-C.
 *
 *   vellum-host-example [--library PATH] [--simulate IMAGE...]
 *
 * --simulate shows the images to a simulated box instead of using the real
 * one, and ends by itself once they have all been shown (as it does with
 * VELLUM_PLATFORM=sim and VELLUM_SIM_IMAGES in the environment). */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VELLUM_DEFAULT_LIBRARY
#define VELLUM_DEFAULT_LIBRARY "libvellum.so.1"
#endif

typedef int32_t (*IntFn)(void);
typedef void (*VoidFn)(void);
typedef int32_t (*ByteSetterFn)(unsigned char);
typedef int32_t (*IntSetterFn)(int32_t);
typedef int32_t (*PollFn)(char*, int32_t*);
typedef int32_t (*SimulateFn)(const char* const*, int32_t, int32_t);

static volatile sig_atomic_t g_stop = 0;

static void OnSignal(int sig) {
  (void)sig;
  g_stop = 1;
}

static void* Need(void* library, const char* name) {
  void* f = dlsym(library, name);
  if (!f) {
    fprintf(stderr, "vellum-host-example: %s is missing from the library\n", name);
    exit(2);
  }
  return f;
}

static void PauseMs(int ms) { poll(NULL, 0, ms); }

int main(int argc, char** argv) {
  const char* libraryPath = VELLUM_DEFAULT_LIBRARY;
  int simulate = 0;
  int firstImage = argc;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
      libraryPath = argv[++i];
    } else if (strcmp(argv[i], "--simulate") == 0) {
      simulate = 1;
      firstImage = i + 1;
      break;
    } else {
      fprintf(stderr, "usage: %s [--library PATH] [--simulate IMAGE...]\n", argv[0]);
      return 2;
    }
  }

  void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "vellum-host-example: %s\n", dlerror());
    return 2;
  }
  IntFn getDevice = (IntFn)Need(library, "GetDevice");
  IntFn startDevice = (IntFn)Need(library, "StartDevice");
  VoidFn releaseDevice = (VoidFn)Need(library, "ReleaseDevice");
  PollFn getDecodeString = (PollFn)Need(library, "GetDecodeString");
  ByteSetterFn setBarcodeable = (ByteSetterFn)Need(library, "setBarcodeable");
  ByteSetterFn setQRable = (ByteSetterFn)Need(library, "setQRable");
  IntSetterFn setBeepTime = (IntSetterFn)Need(library, "SetBeepTime");
  IntFn simulationFinished = NULL;
  const char* platform = getenv("VELLUM_PLATFORM");
  if (platform && strcmp(platform, "sim") == 0)  /* simulated through the environment */
    simulationFinished = (IntFn)Need(library, "VellumSimulationFinished");

  if (simulate) {
    SimulateFn simulateBox = (SimulateFn)Need(library, "VellumSimulateScanBox");
    simulationFinished = (IntFn)Need(library, "VellumSimulationFinished");
    if (simulateBox((const char* const*)(argv + firstImage), argc - firstImage, 1) != 1) {
      fprintf(stderr, "vellum-host-example: cannot show the images to the simulated box\n");
      return 2;
    }
  }

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, NULL);
  sigaction(SIGTERM, &action, NULL);

  /* Decoders on before the start: frames flow while the box switches on. */
  setBeepTime(200);
  setBarcodeable(1);
  setQRable(1);
  if (getDevice() != 1) fprintf(stderr, "vellum-host-example: no scan box found, trying anyway\n");
  const int32_t started = startDevice();
  if (started != 1) {
    fprintf(stderr, "vellum-host-example: StartDevice returned %d\n", (int)started);
    releaseDevice();
    return 1;
  }

  int32_t capacity = 2048;
  char* buffer = malloc((size_t)capacity);
  if (!buffer) return 1;
  int drainPolls = -1; /* after the simulation finished: a last second of polling */
  while (!g_stop && drainPolls != 0) {
    int32_t length = capacity;
    const int32_t r = getDecodeString(buffer, &length);
    if (r == 0) {
      fwrite(buffer, 1, (size_t)length, stdout);
      fputc('\n', stdout);
      fflush(stdout);
      continue;
    }
    if (r > 0) { /* the text needs r + 1 bytes */
      char* bigger = realloc(buffer, (size_t)r + 1);
      if (!bigger) break;
      buffer = bigger;
      capacity = r + 1;
      continue;
    }
    if (simulationFinished && drainPolls < 0 && simulationFinished() == 1) drainPolls = 50;
    if (drainPolls > 0) --drainPolls;
    PauseMs(20);
  }
  free(buffer);
  releaseDevice();
  dlclose(library);
  return 0;
}
