// Gaussian elimination with complete pivoting.
#include "decoders/framework/geometry.h"

#include <cmath>
#include <cstdlib>

#include "decoders/framework/containers.h"

// Works in place on a row-major n by n matrix. On success rhs holds the unknowns in their original
// order; the matrix is left in its eliminated state, so a caller that needs it again must keep a
// copy.
int32_t SolveLinearSystem(double* matrix, double* rhs, int32_t n) {
    if (!matrix || !rhs || n <= 0) return GEOMETRY_BAD_ARGUMENT;
    const size_t un = static_cast<size_t>(n);
    // column[j]: which unknown sits in column j after the column swaps.
    int32_t* column = static_cast<int32_t*>(ContainerAllocate(un * sizeof(int32_t)));
    double* solution = static_cast<double*>(ContainerAllocate(un * sizeof(double)));
    if (!column || !solution) {
        // Either allocation may be the one that failed; freeing a null pointer does nothing.
        std::free(column);
        std::free(solution);
        return GEOMETRY_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) column[j] = j;
    auto at = [&](int32_t r, int32_t c) -> double& { return matrix[static_cast<size_t>(r) * un + c]; };

    int32_t status = GEOMETRY_OK;
    for (int32_t k = 0; k < n && status == GEOMETRY_OK; ++k) {
        int32_t pr = k;
        int32_t pc = k;
        // Starting below zero lets an all-zero block still choose a pivot, which the singularity
        // test then refuses. A NaN never compares greater, so it can only be met as the pivot at
        // (k, k), where isfinite stops it.
        double best = -1.0;
        for (int32_t r = k; r < n; ++r) {
            for (int32_t c = k; c < n; ++c) {
                const double v = std::fabs(at(r, c));
                if (v > best) {
                    best = v;
                    pr = r;
                    pc = c;
                }
            }
        }
        if (pr != k) {
            for (int32_t c = 0; c < n; ++c) {
                const double t = at(k, c);
                at(k, c) = at(pr, c);
                at(pr, c) = t;
            }
            // The right-hand side belongs to its equation and must move with the row.
            const double t = rhs[k];
            rhs[k] = rhs[pr];
            rhs[pr] = t;
        }
        if (pc != k) {
            for (int32_t r = 0; r < n; ++r) {
                const double t = at(r, k);
                at(r, k) = at(r, pc);
                at(r, pc) = t;
            }
            // Swapping columns renames unknowns, so the swap is recorded for the final reordering.
            const int32_t t = column[k];
            column[k] = column[pc];
            column[pc] = t;
        }
        const double p = at(k, k);
        // Before the last step a pivot too small to change 1.0 counts as zero, whatever the scale
        // of the matrix; the last pivot must only differ from zero. So 1e-17 is refused at k = 0
        // of a 2 by 2 system but accepted at k = 1.
        const bool singular = (k < n - 1) ? (std::fabs(p) + 1.0 == 1.0) : (p == 0.0);
        if (singular || !std::isfinite(p)) {
            status = GEOMETRY_DEGENERATE;
            break;
        }
        for (int32_t r = k + 1; r < n; ++r) {
            const double f = at(r, k) / p;
            if (f == 0.0) continue;
            for (int32_t c = k + 1; c < n; ++c) at(r, c) -= f * at(k, c);
            at(r, k) = 0.0;
            rhs[r] -= f * rhs[k];
        }
    }
    if (status == GEOMETRY_OK) {
        // Runs from the last row up, since row k needs the solutions of the columns to its right.
        for (int32_t k = n - 1; k >= 0; --k) {
            double s = rhs[k];
            for (int32_t c = k + 1; c < n; ++c) s -= at(k, c) * solution[c];
            solution[k] = s / at(k, k);
        }
        // Undoes the column swaps: with column = {1, 0}, solution[0] is the value of unknown 1 and
        // goes to rhs[1].
        for (int32_t k = 0; k < n; ++k) rhs[column[k]] = solution[k];
    }
    std::free(column);
    std::free(solution);
    return status;
}
