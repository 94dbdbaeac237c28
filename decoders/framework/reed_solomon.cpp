/*
 * Repairs symbol errors in a codeword with finite-field arithmetic done through logarithm tables.
 * The field's constructor fills the tables, and its other operations only read them. Correct
 * passes a word through syndromes, an error locator, a root search and error values, each stage
 * using the result of the one before and able to give up. Corrections are made on a copy that
 * reaches the caller's buffer only after it has been checked again.
 */
#include "decoders/framework/reed_solomon.h"

#include <cstddef>
#include <vector>

namespace vellum {

// The polynomial must include its x^m term, because the XOR also clears the bit that overflowed.
// For m = 4 and 0x13, 8 doubles to 16 and becomes 3.
GaloisField::GaloisField(int m, unsigned polynomial) : m_(m), size_(1 << m) {
    int x = 1;
    for (int i = 0; i < size_ - 1; ++i) {
        exp_[i] = static_cast<uint16_t>(x);
        // A second copy of the cycle lets the sum of two logarithms index the table without a
        // modulo.
        exp_[i + size_ - 1] = static_cast<uint16_t>(x);
        log_[x] = static_cast<uint16_t>(i);
        x <<= 1;
        if (x & size_) x ^= static_cast<int>(polynomial);
    }
    // Zero has no logarithm; this is only a filler, so callers must test for zero first.
    log_[0] = 0;
}

int GaloisField::Multiply(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    return exp_[log_[a] + log_[b]];
}

int GaloisField::Divide(int a, int b) const {
    if (b == 0) return -1;
    if (a == 0) return 0;
    // Adding size - 1 keeps the index from going negative when b has the larger logarithm.
    return exp_[log_[a] + (size_ - 1) - log_[b]];
}

int GaloisField::Power(int i) const {
    const int order = size_ - 1;
    int e = i % order;
    // The remainder keeps the sign of i: with size 16, i = -4 gives -4 and then 11.
    if (e < 0) e += order;
    return exp_[e];
}

ReedSolomonDecoder::ReedSolomonDecoder(int m, unsigned polynomial, int firstRoot)
    : field_(m, polynomial), firstRoot_(firstRoot) {}

namespace {

// Value of the polynomial with coefficients c[0] (highest degree) .. c[n-1] at x.
int EvaluateWord(const GaloisField& f, const uint8_t* c, int n, int x) {
    // Horner's rule, with XOR as the field's addition.
    int y = 0;
    for (int i = 0; i < n; ++i) y = f.Multiply(y, x) ^ c[i];
    return y;
}

// Value of p[0] + p[1] x + ... at x.
int EvaluateAscending(const GaloisField& f, const std::vector<int>& p, int x) {
    int y = 0;
    for (int i = static_cast<int>(p.size()) - 1; i >= 0; --i) y = f.Multiply(y, x) ^ p[static_cast<size_t>(i)];
    return y;
}

}  // namespace

int ReedSolomonDecoder::Correct(uint8_t* symbols, int n, int checks) const {
    const GaloisField& f = field_;
    // Powers of alpha repeat after size - 1, so in a longer word two positions would share one
    // locator.
    if (symbols == nullptr || n <= 0 || checks < 0 || checks > n || n > f.size() - 1) return -1;
    for (int i = 0; i < n; ++i)
        if (symbols[i] >= f.size()) return -1;
    if (checks == 0) return 0;

    // Syndromes first, without allocating: most blocks a reader hands over
    // have no error, and they end here.
    int syndromes[256];  // checks <= n < size <= 256
    bool clean = true;
    for (int j = 0; j < checks; ++j) {
        // Multiplying by the root becomes adding its logarithm, which stays inside the doubled
        // table. A zero y has no logarithm and is handled apart.
        const int step = f.Log(f.Power(firstRoot_ + j));
        int y = 0;
        for (int i = 0; i < n; ++i) y = (y == 0 ? 0 : f.Exp(f.Log(y) + step)) ^ symbols[i];
        syndromes[j] = y;
        clean = clean && y == 0;
    }
    if (clean) return 0;
    std::vector<int> s(syndromes, syndromes + checks);

    // Berlekamp-Massey: the error locator lambda (ascending coefficients).
    std::vector<int> lambda{1}, prev{1};
    // degree is the number of errors assumed so far. prev is the locator from before the last
    // change of degree, lastDiscrepancy its discrepancy then, and shift the distance in steps
    // since.
    int degree = 0, shift = 1, lastDiscrepancy = 1;
    for (int k = 0; k < checks; ++k) {
        // d is the gap between syndrome k and what the current locator predicts; zero means the
        // locator still fits.
        int d = s[static_cast<size_t>(k)];
        for (int i = 1; i <= degree && i < static_cast<int>(lambda.size()); ++i)
            d ^= f.Multiply(lambda[static_cast<size_t>(i)], s[static_cast<size_t>(k - i)]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const int scale = f.Divide(d, lastDiscrepancy);
        std::vector<int> next = lambda;
        if (next.size() < prev.size() + static_cast<size_t>(shift)) next.resize(prev.size() + static_cast<size_t>(shift), 0);
        for (size_t i = 0; i < prev.size(); ++i) next[i + static_cast<size_t>(shift)] ^= f.Multiply(scale, prev[i]);
        // Only here does the degree grow, and the old lambda must be saved before next replaces
        // it.
        if (2 * degree <= k) {
            prev = lambda;
            degree = k + 1 - degree;
            lastDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
        lambda = std::move(next);
    }
    while (lambda.size() > 1 && lambda.back() == 0) lambda.pop_back();
    // The locator's real degree must match the assumed one and stay within half the checks: 10
    // checks allow 5 errors.
    if (static_cast<int>(lambda.size()) - 1 != degree || 2 * degree > checks) return -1;

    // Chien search over the n positions; position i has locator alpha^(n-1-i).
    std::vector<int> positions;
    for (int i = 0; i < n; ++i) {
        const int p = n - 1 - i;
        if (EvaluateAscending(f, lambda, f.Power(-p)) == 0) positions.push_back(i);
    }
    // Too few roots inside the word means the locator does not describe a correctable error
    // pattern.
    if (static_cast<int>(positions.size()) != degree) return -1;

    // Forney: omega = s * lambda mod x^checks.
    std::vector<int> omega(static_cast<size_t>(checks), 0);
    for (int i = 0; i < checks; ++i)
        for (int j = 0; j <= i && j < static_cast<int>(lambda.size()); ++j)
            omega[static_cast<size_t>(i)] ^= f.Multiply(lambda[static_cast<size_t>(j)], s[static_cast<size_t>(i - j)]);
    std::vector<int> derivative;
    // In a field of characteristic 2 the even-power terms vanish from the derivative, since their
    // factor is an even number.
    for (size_t i = 1; i < lambda.size(); ++i) derivative.push_back((i & 1) != 0 ? lambda[i] : 0);

    std::vector<uint8_t> fixed(symbols, symbols + n);
    for (int i : positions) {
        const int p = n - 1 - i;
        const int xInv = f.Power(-p);
        const int den = EvaluateAscending(f, derivative, xInv);
        if (den == 0) return -1;
        // The power term adjusts for the first root: it is 1 when firstRoot is 1, and the
        // position's own locator when firstRoot is 0.
        const int num = f.Multiply(EvaluateAscending(f, omega, xInv), f.Power(p * (1 - firstRoot_)));
        fixed[static_cast<size_t>(i)] ^= static_cast<uint8_t>(f.Divide(num, den));
    }
    // The corrected copy must vanish at all the generator roots before symbols is overwritten, so
    // a refusal here leaves the caller's word unchanged.
    for (int j = 0; j < checks; ++j)
        if (EvaluateWord(f, fixed.data(), n, f.Power(firstRoot_ + j)) != 0) return -1;
    for (int i = 0; i < n; ++i) symbols[i] = fixed[static_cast<size_t>(i)];
    return degree;
}

}  // namespace vellum
