/* VellumApp device interface: drives the scan box's camera, decoders and
 * beeper and hands out the decoded texts. Link with -lvellum or load
 * libvellum.so with dlopen. Every function may be called from any thread;
 * StartDevice, ReleaseDevice and ReleaseLostDevice one at a time.
 *
 * Results: StartDevice 1 started, -1 already started, -2 camera not found,
 * -3 capture graph failed. The camera setters return an HRESULT (0 success,
 * negative failure; 0x80004005 without a started device). */
#ifndef VELLUM_VELLUM_H
#define VELLUM_VELLUM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A message target of the scanner window; NULL for none (then nothing is
 * posted and the host polls GetDecodeString). */
struct HWND__;

/* Stores the scanner window and returns it. Message targets are made only
 * inside the vellumapp program; none of these functions makes one, so a
 * host of the library has no handle to give: a non-NULL handle from a host
 * names no target and is ignored without an error (nothing is posted or
 * sent to it). Hosts poll GetDecodeString. */
struct HWND__* GetAppHandle(struct HWND__* window);
int32_t GetDevice(void);
int32_t StartDevice(void);
void ReleaseDevice(void);
void ReleaseLostDevice(void);
/* Takes the newest text out: on entry *length is the buffer's capacity.
 * 0: text and a zero byte copied, *length = its length (handed out once).
 * >0: the buffer is too small; the text's length is returned, *length = 0.
 * -1: no new text, no device, or a null buffer or length. */
int32_t GetDecodeString(char* buffer, int32_t* length);
/* Stores the beep time and returns the value given. A beep lasts the beep
 * time bounded to 0..5000 ms (a longer time would hold the beeper on and the
 * decoding up); ReleaseDevice and ReleaseLostDevice cut a beep short. */
int32_t SetBeepTime(int32_t milliseconds);
void SoundLong(void);
int32_t setBarcodeable(unsigned char enable);
int32_t setQRable(unsigned char enable);
int32_t setHXable(unsigned char enable);
int32_t setPDF417able(unsigned char enable);
int32_t setDMable(unsigned char enable);
int32_t setColor(int32_t value);
int32_t setMirror(int32_t value);
int32_t SetBrightness(int32_t value);
int32_t SetContrast(int32_t value);
int32_t SetSharpness(int32_t value);
int32_t SetGamma(int32_t value);
int32_t SetWhiteBalance(int32_t value);
int32_t SetSaturation(int32_t value);
int32_t SetHue(int32_t value);
int32_t SetExposure(int32_t value);

/* Simulated scan box, for trying a host without the hardware: switches the
 * library to its simulated camera layer and plugs in a simulated box that
 * shows each image file for frames_each frames (then a few blank frames).
 * Call before StartDevice. 1 on success; -1 when a device is started, an
 * image cannot be read or paths is NULL with count > 0. */
int32_t VellumSimulateScanBox(const char* const* paths, int32_t count, int32_t frames_each);
/* 1 once the simulated box has shown every image, 0 before, -1 without one.
 * The environment can ask for the simulated box as well: VELLUM_PLATFORM=sim
 * (images in VELLUM_SIM_IMAGES, separated by ':'). */
int32_t VellumSimulationFinished(void);

#ifdef __cplusplus
}
#endif

#endif
