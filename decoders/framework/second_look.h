/* The second look: what a decoder module tries after its first path read
 * nothing in a frame (other binarizations, inverted and mirrored symbols, ...).
 * One process-wide switch for every module; on by default. The first path is
 * never affected: with the switch off a module computes exactly what its first
 * path computes. */
#ifndef VELLUM_SECOND_LOOK_H
#define VELLUM_SECOND_LOOK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Turns the second look of every module on (nonzero) or off (0). */
void DecoderSetSecondLook(int enabled);

/* Nonzero when the second look is on. */
int DecoderSecondLookEnabled(void);

#ifdef __cplusplus
}
#endif

#endif
