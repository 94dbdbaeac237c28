/* A host linked against libvellum at build time (not loaded with dlopen):
 * shows the given images to the simulated scan box and prints each text.
 * Built by scripts/check-install.sh against an installed tree, through
 * pkg-config and through find_package(vellum). */
#define _POSIX_C_SOURCE 200809L

#include <poll.h>
#include <stdio.h>
#include <vellum/vellum.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s IMAGE...\n", argv[0]);
    return 2;
  }
  if (VellumSimulateScanBox((const char* const*)(argv + 1), argc - 1, 1) != 1) {
    fprintf(stderr, "linked-host: the simulated box refused the images\n");
    return 2;
  }
  SetBeepTime(50);
  setBarcodeable(1);
  setQRable(1);
  if (StartDevice() != 1) {
    fprintf(stderr, "linked-host: StartDevice failed\n");
    ReleaseDevice();
    return 1;
  }
  char buffer[4096];
  int drain = -1; /* polls left once every image has been shown */
  while (drain != 0) {
    int32_t length = (int32_t)sizeof buffer;
    if (GetDecodeString(buffer, &length) == 0) {
      fwrite(buffer, 1, (size_t)length, stdout);
      fputc('\n', stdout);
      continue;
    }
    if (drain < 0 && VellumSimulationFinished() == 1) drain = 50;
    if (drain > 0) --drain;
    poll(NULL, 0, 20);
  }
  ReleaseDevice();
  return 0;
}
