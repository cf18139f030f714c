#pragma once

#include "dsp/RealtimeAnnotations.h"

/** A polynomial in s with up to eight float coefficients; index i holds the coefficient of s^i.
    count is the number in use (degree count - 1); the leading coefficient is expected non-zero,
    and the zero polynomial has count 1. */
struct FilterPolynomial
{
    static constexpr int maxCount = 8;

    float coefficients[maxCount] {};
    int count = 1;

    /** Writes the count - 1 roots, conjugate pairs with the positive imaginary part first.
        Nothing is written for a constant. Degree 1 and 2 in closed form, degree 3 by Newton's
        method from -30 with deflation (or the closed-form cubic when Newton has not settled),
        degrees 4 to 7 as eigenvalues of the companion matrix. Allocates nothing. */
    void findRoots (double* re, double* im) const noexcept ZOR_NONBLOCKING;

    /** this = this - other, coefficient by coefficient, then drops zero leading coefficients. */
    void subtract (const FilterPolynomial& other) noexcept ZOR_NONBLOCKING;
};

/** Closed-form roots of the monic cubic x^3 + a2 x^2 + a1 x + a0. */
void solveCubic (double a2, double a1, double a0, double* re, double* im) noexcept ZOR_NONBLOCKING;

/** Eigenvalues of the real general n x n matrix stored column-major with leading dimension nm
    (the matrix is overwritten). error is 10 n when n > nm, otherwise 0 on success or the index
    of the eigenvalue that did not converge within 30 n QR iterations; eigenvalues from index
    error + 1 up are then valid. n may be at most 8. */
void realMatrixEigenvalues (int nm, int n, double* matrix, double* re, double* im, int& error) noexcept ZOR_NONBLOCKING;

/** Balances the matrix by exact powers of the radix and isolates eigenvalues; low and high
    (1-based) bound the rows still to be reduced; scale receives the permutations and factors. */
void balanceMatrix (int nm, int n, double* matrix, int& low, int& high, double* scale) noexcept ZOR_NONBLOCKING;

/** Reduces rows and columns low..high to upper Hessenberg form by stabilised elementary
    similarity transforms; swaps receives the row interchanges. */
void reduceToUpperHessenberg (int nm, int n, int low, int high, double* matrix, int* swaps) noexcept ZOR_NONBLOCKING;

/** Eigenvalues of an upper Hessenberg matrix by the shifted double QR method. */
void hessenbergEigenvalues (int nm, int n, int low, int high, double* matrix, double* re, double* im, int& error) noexcept ZOR_NONBLOCKING;
