/* Points, segments, lines and quads shared by the decoders, with the line,
 * point, fitting, linear-system and perspective functions on them.
 * Coordinates are image coordinates: x grows to the right, y downward.
 * Status values: 0 success, -5 bad argument, -4 out of memory, -2 degenerate
 * input (parallel lines, singular system). */
#ifndef VELLUM_GEOMETRY_H
#define VELLUM_GEOMETRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GEOMETRY_OK 0
#define GEOMETRY_DEGENERATE (-2)
#define GEOMETRY_NO_MEMORY (-4)
#define GEOMETRY_BAD_ARGUMENT (-5)

typedef struct Point {
    int32_t x;
    int32_t y;
} Point;

typedef struct Segment {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
} Segment;

/* Four points in an order the caller defines. */
typedef struct Quad {
    Point p[4];
} Quad;

/* a*x + b*y + c = 0. Normal form: b = -1 (y = a*x + c) or (1, 0, c) for a
 * vertical line (x = -c). */
typedef struct Line {
    double a;
    double b;
    double c;
} Line;

/* Rounds half away from zero: 2.5 -> 3, -2.5 -> -3. Values beyond the int32
 * range saturate; NaN gives 0. */
int32_t RoundHalfAwayFromZero(double x);
/* (int)(x + 0.5) truncated toward zero, saturating like the above. */
int32_t TruncateAfterAddingHalf(double x);

/* Lines and points. */
int32_t NormalizeLine(Line* line); /* -5 also for a = b = 0 */
int32_t LineFromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Line* out);
int32_t LineXAtY(double a, double b, double c, int32_t y);
int32_t LineYAtX(double a, double b, double c, int32_t x);
int32_t LineSpanInExtent(double a, double b, double c, int32_t extent, Segment* out);
int32_t IntersectLines(double a1, double b1, double c1, double a2, double b2, double c2,
                       Point* out);
int32_t IntersectPointLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                            int32_t y3, int32_t x4, int32_t y4, Point* out);
int32_t IntersectPointLinesInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3, int32_t x4, int32_t y4, Point* out);
int32_t StepAlongDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double distance,
                           int32_t x0, int32_t y0, Point* out);
int32_t MakeSegmentReversed(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Segment* out);
int32_t ParallelSegmentAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x0,
                          int32_t y0, Segment* out);
int32_t PerpendicularSegmentAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x0,
                               int32_t y0, Segment* out);
/* Squared cosine of the angle between two directions; 0 when either is zero. */
double CosSquaredBetween(double dx1, double dy1, double dx2, double dy2);
/* Squared distance of P from the line P1P2; the squared distance to P1 when
 * P1 = P2. */
double PointLineDistanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px,
                                int32_t py);
int32_t PointDistanceSquared(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* Fits and systems. Every fitted line is returned in normal form. */
int32_t FitLineLeastSquares(const Point* points, int32_t n, int32_t xOnY, Line* out);
int32_t FitLineBest(const Point* points, int32_t n, Line* out);
/* Solves matrix * x = rhs (n x n, row-major); the solution replaces rhs and
 * the matrix is destroyed. */
int32_t SolveLinearSystem(double* matrix, double* rhs, int32_t n);
/* Maps (x, y) by the projective map taking quadFrom's points onto quadTo's.
 * -2 when the map is singular or (x, y) maps to infinity. */
int32_t PerspectiveMapPoint(const Quad* quadTo, const Quad* quadFrom, double x, double y,
                            Point* out);

#ifdef __cplusplus
}
#endif

#endif
