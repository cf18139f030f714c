#include "CorrectionFit.h"
#include "ReproducibleMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zor::correctionfit
{
    namespace
    {
        constexpr double kPi = 3.14159265358979323846;
        constexpr double kDbPerNeper = 4.342944819032518; // 10 / ln 10: dB of a squared magnitude
        constexpr int kSubSteps = 4;                       // fits per X interval while marching
        constexpr int kMaxIterations = 400;
        constexpr double kNotchFloorDb = 30.0;

        struct Shape
        {
            bool n0 = false; // rewritten numerator has w0'^2
            bool n1 = false; // rewritten numerator has the middle term
        };

        Shape shapeOf (Designer d) noexcept
        {
            switch (d)
            {
                case Designer::bandPass:     return { false, true };
                case Designer::highPass:     return { false, false };
                case Designer::zeroHighPass: return { false, true };
                case Designer::notch:
                case Designer::lowPass:
                case Designer::zeroLowPass:
                case Designer::fullShape:    return { true, true };
            }
            return {};
        }

        double squaredMagnitude (double n0, double n1, double n2, double d0, double d1, double d2, double w) noexcept
        {
            const double nr = n0 - n2 * w * w, ni = n1 * w;
            const double dr = d0 - d2 * w * w, di = d1 * w;
            return (nr * nr + ni * ni) / (dr * dr + di * di);
        }

        /** Squared magnitude below which the notch objective stops telling depths apart:
            kNotchFloorDb under the lower of the notch's two plateaus (0 dB below it, L above it).
            Zero for every other designer. */
        double depthFloor (Designer d, const Prototype& p)
        {
            if (d != Designer::notch)
                return 0.0;
            const double plateau = std::min (1.0, p.n2) * rmath::pow (10.0, -kNotchFloorDb / 20.0);
            return plateau * plateau;
        }

        void clearNormalEquations (double (*jtj)[3], double* jtr) noexcept
        {
            for (int a = 0; a < 3; ++a)
            {
                jtr[a] = 0;
                for (int b = 0; b < 3; ++b)
                    jtj[a][b] = 0;
            }
        }

        /** One designer/prototype pair prepared for the objective. */
        struct Problem
        {
            Designer designer;
            Shape shape;
            double w0, zeta, sqrtM, m, zeroScale, logGain2, floor2 = 0, gain2 = 1;
            std::vector<double> target; // dB of the analog response, per grid point
            const FitGrid& grid;

            Problem (Designer d, const Prototype& p)
                : designer (d), shape (shapeOf (d)), w0 (p.w0), zeta (p.zeta), sqrtM (std::sqrt (p.nyquistMagnitude)),
                  m (p.nyquistMagnitude), zeroScale (d == Designer::fullShape ? p.zeroDamping : 1.0),
                  logGain2 (rmath::log (p.gain * p.gain)), grid (fitGrid())
            {
                const std::size_t n = grid.omega.size() - 1; // the Nyquist end carries zero residual
                floor2 = depthFloor (d, p);
                gain2 = p.gain * p.gain;
                target.resize (n);
                for (std::size_t i = 0; i < n; ++i)
                    target[i] = kDbPerNeper * rmath::log (squaredMagnitude (p.n0, p.n1, p.n2, p.w0 * p.w0, p.zeta * p.w0, 1.0, grid.omega[i]) + floor2);
            }

            bool zeroActive() const noexcept { return shape.n1; }

            /** Sum of squared residuals at x = (Fw, u, Fz), u the square of the zero term (the
                magnitude depends on the zero term through its square only; in u the objective
                has no stationary point at zero, so a fit can leave the bound u = 0). With jtj
                non-null also J^T J (3x3) and J^T r. */
            double evaluate (const double* x, double (*jtj)[3], double* jtr) const noexcept
            {
                const double fw = x[0], u = x[1], fz = x[2];
                const double w = fw * w0, z = fz * zeta;
                const double middleScale = shape.n1 ? m * zeroScale * zeroScale : 0.0; // n1^2 = middleScale * u * w^2
                const double n1sq = middleScale * u * w * w;
                const double dn1sqdfw = middleScale * u * 2.0 * w * w0;
                const double dn1sqdu = middleScale * w * w;
                const double n0 = shape.n0 ? w * w : 0.0;
                const double dn0dfw = shape.n0 ? 2.0 * w * w0 : 0.0;

                if (jtj != nullptr)
                    clearNormalEquations (jtj, jtr);

                double cost = 0;
                const std::size_t n = target.size();
                for (std::size_t i = 0; i < n; ++i)
                {
                    const double W = grid.warped[i];
                    const double dr = w * w - W * W, di = z * w * W;
                    const double nr = n0 - m * W * W;
                    const double D2 = dr * dr + di * di;
                    const double N2 = nr * nr + n1sq * W * W + 1e-300;
                    double r, depth = 1.0;
                    if (floor2 > 0.0)
                    {
                        const double H2 = gain2 * N2 / D2;
                        r = kDbPerNeper * rmath::log (H2 + floor2) - target[i];
                        depth = H2 / (H2 + floor2);
                    }
                    else
                        r = kDbPerNeper * (rmath::log (N2 / D2) + logGain2) - target[i];
                    cost += r * r;
                    if (jtj != nullptr)
                    {
                        const double dD2fw = 2.0 * dr * (2.0 * w * w0) + 2.0 * di * (z * W * w0);
                        const double dD2fz = 2.0 * di * (zeta * w * W);
                        const double dN2fw = 2.0 * nr * dn0dfw + W * W * dn1sqdfw;
                        const double dN2zero = W * W * dn1sqdu;
                        const double j[3] = { depth * kDbPerNeper * (dN2fw / N2 - dD2fw / D2),
                                              depth * kDbPerNeper * (dN2zero / N2),
                                              depth * kDbPerNeper * (-dD2fz / D2) };
                        for (int a = 0; a < 3; ++a)
                        {
                            jtr[a] += j[a] * r;
                            for (int b = 0; b < 3; ++b)
                                jtj[a][b] += j[a] * j[b];
                        }
                    }
                }
                return cost;
            }
        };

        /** Solves the small system M x = rhs over the active indices (Gaussian elimination with
            partial pivoting). Returns false when singular. */
        bool solveSmall (double (*M)[3], double* rhs, const int* active, int count, double* out) noexcept
        {
            double a[3][4];
            for (int r = 0; r < count; ++r)
            {
                for (int c = 0; c < count; ++c)
                    a[r][c] = M[active[r]][active[c]];
                a[r][count] = rhs[active[r]];
            }
            for (int c = 0; c < count; ++c)
            {
                int pivot = c;
                for (int r = c + 1; r < count; ++r)
                    if (std::abs (a[r][c]) > std::abs (a[pivot][c]))
                        pivot = r;
                if (! (std::abs (a[pivot][c]) > 0.0))
                    return false;
                if (pivot != c)
                    for (int k = 0; k <= count; ++k)
                        std::swap (a[c][k], a[pivot][k]);
                for (int r = c + 1; r < count; ++r)
                {
                    const double f = a[r][c] / a[c][c];
                    for (int k = c; k <= count; ++k)
                        a[r][k] -= f * a[c][k];
                }
            }
            for (int r = count - 1; r >= 0; --r)
            {
                double s = a[r][count];
                for (int k = r + 1; k < count; ++k)
                    s -= a[r][k] * out[k];
                out[r] = s / a[r][r];
            }
            return true;
        }

        /** One Levenberg-Marquardt step over the active indices of x: raises the damping lambda
            until a step lowers the cost (the middle value is kept >= 0), then moves x there,
            updates cost, J^T J and J^T r, relaxes lambda, and reports the decrease of the cost
            and the largest step relative to the old value. `evaluate (x, jtj, jtr)` returns the
            cost (non-finite where x is not admissible) with J^T J and J^T r. False, with nothing
            changed but lambda, when no step lowers the cost. */
        template <typename Evaluate>
        bool dampedStep (double* x, double (*jtj)[3], double* jtr, double& cost, double& lambda, const int* active, int count,
                         const Evaluate& evaluate, double& decrease, double& relativeStep)
        {
            double trial[3], trialJtj[3][3], trialJtr[3], step[3] = { 0, 0, 0 };
            while (lambda < 1e20)
            {
                double M[3][3];
                double rhs[3];
                for (int a = 0; a < 3; ++a)
                {
                    rhs[a] = -jtr[a];
                    for (int b = 0; b < 3; ++b)
                        M[a][b] = jtj[a][b];
                }
                for (int k = 0; k < count; ++k)
                {
                    const int i = active[k];
                    M[i][i] += lambda * std::max (jtj[i][i], 1e-12);
                }
                double delta[3];
                if (! solveSmall (M, rhs, active, count, delta))
                {
                    lambda *= 10;
                    continue;
                }
                for (int a = 0; a < 3; ++a)
                    trial[a] = x[a];
                for (int k = 0; k < count; ++k)
                {
                    trial[active[k]] += delta[k];
                    step[k] = delta[k];
                }
                trial[1] = std::max (trial[1], 0.0); // the zero term stays real and >= 0
                const double trialCost = evaluate (trial, trialJtj, trialJtr);
                if (std::isfinite (trialCost) && trialCost < cost)
                {
                    decrease = cost - trialCost;
                    relativeStep = 0;
                    for (int k = 0; k < count; ++k)
                        relativeStep = std::max (relativeStep, std::abs (step[k]) / (std::abs (x[active[k]]) + 1e-12));
                    for (int a = 0; a < 3; ++a)
                    {
                        x[a] = trial[a];
                        jtr[a] = trialJtr[a];
                        for (int b = 0; b < 3; ++b)
                            jtj[a][b] = trialJtj[a][b];
                    }
                    cost = trialCost;
                    lambda = std::max (lambda * 0.1, 1e-12);
                    return true;
                }
                lambda *= 10;
            }
            return false;
        }

        Factors fitProblem (const Problem& prob, const Factors& start)
        {
            double x[3] = { start.fw, prob.zeroActive() ? start.zero * start.zero : 0.0, start.fz };

            double jtj[3][3], jtr[3];
            double cost = prob.evaluate (x, jtj, jtr);
            if (! std::isfinite (cost))
                return start;

            const auto evaluate = [&prob] (const double* t, double (*tj)[3], double* tr)
            {
                if (! (t[0] > 0.0) || ! (t[2] > 0.0))
                    return std::numeric_limits<double>::infinity();
                return prob.evaluate (t, tj, tr);
            };
            double lambda = 1e-3;
            int flatIterations = 0;
            for (int iteration = 0; iteration < kMaxIterations; ++iteration)
            {
                // The zero term is held at its bound u = 0 while the descent direction points
                // below it; otherwise every step would be cut back there and crawl.
                int active[3] = { 0, 1, 2 };
                int count = 3;
                if (! prob.zeroActive() || (x[1] <= 0.0 && jtr[1] > 0.0))
                {
                    active[1] = 2;
                    count = 2;
                }

                double decrease = 0, relativeStep = 0;
                if (! dampedStep (x, jtj, jtr, cost, lambda, active, count, evaluate, decrease, relativeStep))
                    break;

                if (relativeStep < 1e-13)
                    break;
                flatIterations = decrease <= 1e-15 * cost + 1e-300 ? flatIterations + 1 : 0;
                if (flatIterations >= 4)
                    break;
            }
            return { x[0], std::sqrt (x[1]), x[2] };
        }

        Factors seedStart (Designer d) noexcept
        {
            return { 1.0, d == Designer::bandPass ? 20.0 : 1.0, 1.0 };
        }

        std::vector<Factors> marchLine (Designer d, const Layout& L, int iL, int iZ, int iY, Factors f)
        {
            std::vector<Factors> out ((std::size_t) L.countX);
            out[0] = f;
            const double level = L.hasLevel ? Layout::level (iL) : 0.0;
            const double zd = L.hasZeroDamping ? Layout::zeroDamping (iZ) : 0.0;
            const double y = L.y (iY);
            for (int iX = 1; iX < L.countX; ++iX)
            {
                for (int s = 1; s <= kSubSteps; ++s)
                {
                    const double X = s == kSubSteps ? L.x (iX) : L.x (iX - 1) + L.stepX * s / kSubSteps;
                    f = fitFrom (d, prototypeAt (d, X, level, zd, y), f);
                }
                out[(std::size_t) iX] = f;
            }
            return out;
        }

        struct SpineCell
        {
            int iL, iZ, iY;
        };

        /** The cell at X = 0 that the walk over (L, Z, Y) visits before this one, skipping
            degenerate cells; false for the first cell. */
        bool spinePredecessorCell (Designer d, int iL, int iZ, int iY, SpineCell& out) noexcept
        {
            for (;;)
            {
                if (iY > 0)
                    --iY;
                else if (iZ > 0)
                    --iZ;
                else if (iL > 0)
                    --iL;
                else
                    return false;
                if (! isDegenerateCell (d, iL, iZ, iY))
                {
                    out = { iL, iZ, iY };
                    return true;
                }
            }
        }

        /** Fits a cell at X = 0. The first cell is fitted from fixed starting points; every
            other one is reached from its fitted predecessor in small sub-steps of the
            coordinates, each fit starting from the previous one, so that the walk stays on one
            solution. */
        Factors fitSpineCell (Designer d, const Layout& L, int iL, int iZ, int iY, const SpineCell* from, const Factors& start)
        {
            const auto coordinates = [&L] (double l, double z, double y, double* out)
            {
                out[0] = L.hasLevel ? -24.0 + 2.0 * l : 0.0;
                out[1] = L.hasZeroDamping ? 0.1 * z : 0.0;
                out[2] = y * L.stepY;
            };
            double target[3];
            coordinates (iL, iZ, iY, target);
            if (from == nullptr)
                return fitMultiStart (d, prototypeAt (d, 0.0, target[0], target[1], target[2]), seedStart (d));

            double origin[3];
            coordinates (from->iL, from->iZ, from->iY, origin);
            Factors f = start;
            for (int s = 1; s <= kSubSteps; ++s)
            {
                double c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = s == kSubSteps ? target[k] : origin[k] + (target[k] - origin[k]) * s / kSubSteps;
                f = fitFrom (d, prototypeAt (d, 0.0, c[0], c[1], c[2]), f);
            }
            return f;
        }

        /** Fits a cell at X = 0 from the already fitted cells one step below it in Y, Z and L
            (each reached in sub-steps) and keeps the best of these fits. Taking the best lets
            a solution that fits better spread along every axis of the walk, instead of
            each level following its own path up the damping axis into whichever minimum that
            path happens to reach. A cell whose neighbours below all have nothing to fit (the
            first of the level above the cells that fit nothing) starts from the previous cell
            of the walk that has. `fitted (cell)` returns a fitted cell at X = 0. */
        template <typename Fitted>
        Factors fitSpine (Designer d, const Layout& L, int iL, int iZ, int iY, const Fitted& fitted)
        {
            SpineCell candidates[3];
            int count = 0;
            const auto consider = [&] (int l, int z, int y)
            {
                if (l >= 0 && z >= 0 && y >= 0 && ! isDegenerateCell (d, l, z, y))
                    candidates[count++] = { l, z, y };
            };
            consider (iL, iZ, iY - 1);
            consider (iL, iZ - 1, iY);
            consider (iL - 1, iZ, iY);
            if (count == 0)
            {
                SpineCell from;
                if (! spinePredecessorCell (d, iL, iZ, iY, from))
                    return fitSpineCell (d, L, iL, iZ, iY, nullptr, Factors {});
                candidates[count++] = from;
            }

            const auto p = prototypeAt (d, 0.0, L.hasLevel ? Layout::level (iL) : 0.0,
                                        L.hasZeroDamping ? Layout::zeroDamping (iZ) : 0.0, L.y (iY));
            Factors best;
            double bestRms = 0;
            for (int k = 0; k < count; ++k)
            {
                const auto& c = candidates[k];
                const Factors f = fitSpineCell (d, L, iL, iZ, iY, &c, fitted (L.cellIndex (0, c.iL, c.iZ, c.iY)));
                const double r = rmsErrorDb (d, p, f);
                if (k == 0 || r < bestRms)
                {
                    best = f;
                    bestRms = r;
                }
            }
            return best;
        }

        /** Runs job (i) for i in 0 .. count-1 on the given number of threads. Jobs must be
            independent: each writes only its own results. */
        template <typename Job>
        void runParallel (int count, int threads, const Job& job)
        {
            std::atomic<int> next { 0 };
            auto worker = [&]
            {
                for (int i = next++; i < count; i = next++)
                    job (i);
            };
            std::vector<std::thread> pool;
            for (int t = 1; t < std::min (std::max (1, threads), count); ++t)
                pool.emplace_back (worker);
            worker();
            for (auto& t : pool)
                t.join();
        }
    }

    Layout layoutOf (Designer d) noexcept
    {
        Layout l;
        switch (d)
        {
            case Designer::bandPass:
                l.countX = 26; l.stepX = 0.04; l.countY = 11; l.stepY = 0.1;
                break;
            case Designer::highPass:
                l.containers = 2; l.hasZeroTerm = false;
                l.countX = 51; l.stepX = 0.02; l.countY = 25; l.stepY = 0.05;
                break;
            case Designer::lowPass:
                l.countX = 51; l.stepX = 0.02; l.countY = 31; l.stepY = 0.05;
                break;
            case Designer::notch:
            case Designer::zeroLowPass:
            case Designer::zeroHighPass:
                l.countX = 26; l.stepX = 0.04; l.countL = 25; l.hasLevel = true; l.countY = 11; l.stepY = 0.1;
                l.levelScale = d == Designer::notch ? 40.0 : 20.0;
                break;
            case Designer::fullShape:
                l.countX = 26; l.stepX = 0.04; l.countL = 25; l.hasLevel = true; l.countZ = 13; l.hasZeroDamping = true;
                l.countY = 13; l.stepY = 0.1;
                break;
        }
        return l;
    }

    std::size_t designerOffset (Designer d) noexcept
    {
        std::size_t offset = 0;
        for (int i = 0; i < (int) d; ++i)
            offset += layoutOf ((Designer) i).valueCount();
        return offset;
    }

    std::size_t totalValueCount() noexcept { return designerOffset (Designer::fullShape) + layoutOf (Designer::fullShape).valueCount(); }

    FitGrid::FitGrid()
    {
        omega.resize (kFitPoints);
        warped.resize (kFitPoints);
        const double lo = rmath::log (1.0 / 2000.0), hi = rmath::log (0.5);
        for (int i = 0; i < kFitPoints; ++i)
        {
            const double f = i == kFitPoints - 1 ? 0.5 : rmath::exp (lo + (hi - lo) * i / (kFitPoints - 1));
            omega[(std::size_t) i] = 2.0 * kPi * f;
            warped[(std::size_t) i] = 2.0 * rmath::tan (kPi * f);
        }
    }

    const FitGrid& fitGrid()
    {
        static const FitGrid grid;
        return grid;
    }

    Prototype prototypeAt (Designer d, double X, double L, double Z, double Y)
    {
        Prototype p;
        p.w0 = (kPi / 500.0) * rmath::pow (1000.0, X);
        p.zeta = 0.1 * rmath::pow (100.0, Y);
        const double w0 = p.w0;
        const Layout layout = layoutOf (d);
        const double z1 = rmath::pow (10.0, L / layout.levelScale);
        switch (d)
        {
            case Designer::bandPass:     p.n1 = w0; break;
            case Designer::notch:        p.n0 = w0 * w0; p.n2 = z1 * z1; p.zeroRatio = z1; break;
            case Designer::highPass:     p.n2 = 1; p.zeroRatio = 1; break;
            case Designer::lowPass:      p.n0 = w0 * w0; break;
            case Designer::zeroLowPass:  p.n0 = w0 * w0; p.n1 = z1 * w0; p.zeroRatio = z1; break;
            case Designer::zeroHighPass: p.n2 = 1; p.n1 = z1 * w0; p.zeroRatio = z1; break;
            case Designer::fullShape:
            {
                const double z2 = 0.1 * rmath::pow (100.0, Z);
                p.n0 = w0 * w0; p.n1 = z2 * z1 * w0; p.n2 = z1 * z1; p.zeroRatio = z1; p.zeroDamping = z2;
                break;
            }
        }
        p.nyquistMagnitude = std::sqrt (squaredMagnitude (p.n0, p.n1, p.n2, w0 * w0, p.zeta * w0, 1.0, kPi));
        return p;
    }

    std::array<double, 6> rewrittenPrototype (Designer d, const Prototype& p, const Factors& f)
    {
        const Shape shape = shapeOf (d);
        const double w = f.fw * p.w0, z = f.fz * p.zeta, m = p.nyquistMagnitude, g = p.gain;
        const double zeroTerm = d == Designer::fullShape ? p.zeroDamping * f.zero : f.zero;
        return { shape.n0 ? w * w * g : 0.0, shape.n1 ? std::sqrt (m) * zeroTerm * w * g : 0.0, g * m, w * w, z * w, 1.0 };
    }

    double rmsErrorDb (Designer d, const Prototype& p, const Factors& f)
    {
        const Problem prob (d, p);
        const double x[3] = { f.fw, f.zero * f.zero, f.fz };
        return std::sqrt (prob.evaluate (x, nullptr, nullptr) / (double) (fitGrid().omega.size()));
    }

    Factors fitFrom (Designer d, const Prototype& p, const Factors& start)
    {
        const Problem prob (d, p);
        return fitProblem (prob, start);
    }

    Factors fitMultiStart (Designer d, const Prototype& p, const Factors& start)
    {
        const Problem prob (d, p);
        Factors best = fitProblem (prob, start);
        double x[3] = { best.fw, best.zero * best.zero, best.fz };
        double bestCost = prob.evaluate (x, nullptr, nullptr);
        if (! prob.zeroActive())
            return best;
        const double zeroStarts[] = { 0.1, 0.5, 1.0, 2.0, 5.0, 20.0 };
        for (double z : zeroStarts)
        {
            const Factors f = fitProblem (prob, { 1.0, z, 1.0 });
            x[0] = f.fw; x[1] = f.zero * f.zero; x[2] = f.fz;
            const double c = prob.evaluate (x, nullptr, nullptr);
            if (c < bestCost)
            {
                bestCost = c;
                best = f;
            }
        }
        return best;
    }

    bool isDegenerateCell (Designer d, int iL, int iZ, int iY) noexcept
    {
        // Zero ratio 1 (L = 0) and zero damping equal to the pole damping: the prototype is 1.
        return d == Designer::fullShape && iL == 12 && iZ == iY;
    }

    Factors readCell (Designer d, const double* values, int cell) noexcept
    {
        const Layout L = layoutOf (d);
        const auto n = (std::size_t) L.cellCount();
        if (! L.hasZeroTerm)
            return { values[(std::size_t) cell], 0.0, values[n + (std::size_t) cell] };
        return { values[(std::size_t) cell], values[n + (std::size_t) cell], values[2 * n + (std::size_t) cell] };
    }

    namespace
    {
        constexpr int kSmoothingSweeps = 8;
        constexpr double kEdgeExcessDb = 0.01; // blends worse than this between two nodes are refitted
        constexpr int kContinuationSteps = 16; // sub-steps of a refit from a neighbour
        constexpr double kNodeToleranceDb = 0.01; // most a cell's own rms error may grow when it changes solution

        /** Grid coordinates (X, L, Z, Y) of a cell index. */
        void cellCoordinates (const Layout& L, int cell, int* index) noexcept
        {
            index[3] = cell % L.countY;
            index[2] = (cell / L.countY) % L.countZ;
            index[1] = (cell / (L.countY * L.countZ)) % L.countL;
            index[0] = cell / (L.countY * L.countZ * L.countL);
        }

        void physicalCoordinates (const Layout& L, const double* index, double* out) noexcept
        {
            out[0] = index[0] * L.stepX;
            out[1] = L.hasLevel ? -24.0 + 2.0 * index[1] : 0.0;
            out[2] = L.hasZeroDamping ? 0.1 * index[2] : 0.0;
            out[3] = index[3] * L.stepY;
        }

        Factors midpoint (const Factors& a, const Factors& b) noexcept
        {
            return { 0.5 * (a.fw + b.fw), 0.5 * (a.zero + b.zero), 0.5 * (a.fz + b.fz) };
        }

        double rmsOf (const Problem& prob, const Factors& f) noexcept
        {
            const double x[3] = { f.fw, f.zero * f.zero, f.fz };
            return std::sqrt (prob.evaluate (x, nullptr, nullptr) / (double) prob.grid.omega.size());
        }

        /** Second pass over all cells, for what the tables are used for: off the grid the designers
            blend neighbouring cells linearly, which only works where neighbours lie on one
            solution. The table's error around a cell is its score: the squared rms error of its
            own factors plus the mean, over the edges to its neighbours, of the squared rms error
            of the blend of the two cells at the edge's midpoint. Where the blend towards a
            neighbour is worse than both ends by more than kEdgeExcessDb (the two cells lie on
            different solutions), the cell is fitted again, reached in small steps of the
            coordinates from that neighbour's factors. Such a fit is a candidate only if it does
            join the neighbour (their blend is no longer worse than both ends by that much) and
            fits the cell itself at most kNodeToleranceDb worse than its current factors; the
            cell then takes the candidate with the lowest score, if that is clearly lower than its
            own. Every candidate is a local minimum of the objective at the cell, so the pass
            only chooses between solutions and never moves a cell off an optimum. The jump stays
            where a solution ceases to exist (a fold: no candidate joins) and where a cell's own
            solution fits it much better than its neighbours' would. Cells of the two
            colours of a checkerboard are updated in turn (all of a cell's neighbours have the
            other colour), only cells next to a change are visited again, and sweeps repeat until
            none changes a cell (at most kSmoothingSweeps): the result depends neither on the order
            nor on the thread count. */
        void smoothSolutions (Designer d, const Layout& L, std::vector<Factors>& cells, int threads)
        {
            const int counts[4] = { L.countX, L.countL, L.countZ, L.countY };
            const int strides[4] = { L.countL * L.countZ * L.countY, L.countZ * L.countY, L.countY, 1 };
            const int cellCount = L.cellCount();
            const auto cellPrototype = [&L, d] (const int* index)
            {
                const double at[4] = { (double) index[0], (double) index[1], (double) index[2], (double) index[3] };
                double c[4];
                physicalCoordinates (L, at, c);
                return prototypeAt (d, c[0], c[1], c[2], c[3]);
            };

            std::vector<double> nodeCost ((std::size_t) cellCount, 0.0);
            runParallel (cellCount, threads, [&] (int cell)
            {
                int index[4];
                cellCoordinates (L, cell, index);
                if (! isDegenerateCell (d, index[1], index[2], index[3]))
                    nodeCost[(std::size_t) cell] = rmsErrorDb (d, cellPrototype (index), cells[(std::size_t) cell]);
            });

            std::vector<char> dirty ((std::size_t) cellCount, 1), changedCell ((std::size_t) cellCount, 0);
            for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep)
            {
                int changed = 0;
                for (int colour = 0; colour < 2; ++colour)
                {
                    std::vector<Factors> next (cells);
                    std::vector<double> nextCost (nodeCost);
                    std::fill (changedCell.begin(), changedCell.end(), 0);
                    runParallel (cellCount, threads, [&] (int cell)
                    {
                        int index[4];
                        cellCoordinates (L, cell, index);
                        if ((index[0] + index[1] + index[2] + index[3]) % 2 != colour || ! dirty[(std::size_t) cell]
                            || isDegenerateCell (d, index[1], index[2], index[3]))
                            return;

                        double here[4];
                        {
                            const double at[4] = { (double) index[0], (double) index[1], (double) index[2], (double) index[3] };
                            physicalCoordinates (L, at, here);
                        }
                        struct Neighbour
                        {
                            int cell;
                            double origin[4]; // physical coordinates of the neighbour
                        };
                        Neighbour neighbours[8];
                        std::vector<Problem> middles;
                        middles.reserve (8);
                        int neighbourCount = 0;
                        for (int axis = 0; axis < 4; ++axis)
                            for (int dir = -1; dir <= 1; dir += 2)
                            {
                                int at[4] = { index[0], index[1], index[2], index[3] };
                                at[axis] += dir;
                                if (at[axis] < 0 || at[axis] >= counts[axis] || isDegenerateCell (d, at[1], at[2], at[3]))
                                    continue;
                                Neighbour& n = neighbours[neighbourCount++];
                                n.cell = cell + dir * strides[axis];
                                const double ai[4] = { (double) at[0], (double) at[1], (double) at[2], (double) at[3] };
                                physicalCoordinates (L, ai, n.origin);
                                double mid[4];
                                for (int k = 0; k < 4; ++k)
                                    mid[k] = 0.5 * (here[k] + n.origin[k]);
                                middles.emplace_back (d, prototypeAt (d, mid[0], mid[1], mid[2], mid[3]));
                            }
                        if (neighbourCount == 0)
                            return;

                        const Problem prob (d, cellPrototype (index));
                        const auto score = [&] (const Factors& f, double& cost, double* edgeCosts)
                        {
                            cost = rmsOf (prob, f);
                            double sum = 0;
                            for (int k = 0; k < neighbourCount; ++k)
                            {
                                edgeCosts[k] = rmsOf (middles[(std::size_t) k], midpoint (f, cells[(std::size_t) neighbours[k].cell]));
                                sum += edgeCosts[k] * edgeCosts[k];
                            }
                            return cost * cost + sum / neighbourCount;
                        };
                        const auto isJump = [&] (double edgeCost, double cost, int k)
                        {
                            return ! (edgeCost <= std::max (cost, nodeCost[(std::size_t) neighbours[k].cell]) + kEdgeExcessDb);
                        };

                        const Factors own = cells[(std::size_t) cell];
                        double ownCost = 0, ownEdges[8];
                        const double ownScore = score (own, ownCost, ownEdges);
                        if (! std::isfinite (ownScore))
                            return;
                        Factors best = own;
                        double bestScore = ownScore, bestCost = ownCost;
                        for (int k = 0; k < neighbourCount; ++k)
                        {
                            const Neighbour& n = neighbours[k];
                            if (! isJump (ownEdges[k], ownCost, k))
                                continue;
                            Factors f = cells[(std::size_t) n.cell];
                            for (int s = 1; s <= kContinuationSteps; ++s)
                            {
                                double c[4];
                                for (int a = 0; a < 4; ++a)
                                    c[a] = s == kContinuationSteps ? here[a] : n.origin[a] + (here[a] - n.origin[a]) * s / kContinuationSteps;
                                f = s == kContinuationSteps ? fitProblem (prob, f) : fitFrom (d, prototypeAt (d, c[0], c[1], c[2], c[3]), f);
                            }
                            double cost = 0, edges[8];
                            const double sc = score (f, cost, edges);
                            if (std::isfinite (sc) && ! isJump (edges[k], cost, k) && cost <= ownCost + kNodeToleranceDb && sc < bestScore)
                            {
                                best = f;
                                bestScore = sc;
                                bestCost = cost;
                            }
                        }
                        // A clear gain only, so that refits landing on the cell's own solution
                        // (equal up to rounding) do not keep the sweeps going.
                        if (bestScore < ownScore * (1.0 - 1e-3))
                        {
                            next[(std::size_t) cell] = best;
                            nextCost[(std::size_t) cell] = bestCost;
                            changedCell[(std::size_t) cell] = 1;
                        }
                    });
                    cells.swap (next);
                    nodeCost.swap (nextCost);

                    // Visit again the cells of this colour that did not change only if a neighbour
                    // changes; the neighbours of changed cells are visited in the other colour's turn.
                    for (int cell = 0; cell < cellCount; ++cell)
                    {
                        int index[4];
                        cellCoordinates (L, cell, index);
                        if ((index[0] + index[1] + index[2] + index[3]) % 2 == colour)
                            dirty[(std::size_t) cell] = 0;
                    }
                    for (int cell = 0; cell < cellCount; ++cell)
                    {
                        if (! changedCell[(std::size_t) cell])
                            continue;
                        ++changed;
                        dirty[(std::size_t) cell] = 1;
                        int index[4];
                        cellCoordinates (L, cell, index);
                        for (int axis = 0; axis < 4; ++axis)
                            for (int dir = -1; dir <= 1; dir += 2)
                            {
                                const int i = index[axis] + dir;
                                if (i >= 0 && i < counts[axis])
                                    dirty[(std::size_t) (cell + dir * strides[axis])] = 1;
                            }
                    }
                }
                if (changed == 0)
                    break;
            }
        }
    }

    namespace
    {
        constexpr int kBlendSweeps = 4;
        constexpr int kBlendIterations = 8;
        constexpr int kBlendSubdivision = 2; // blend samples per grid step along every axis
        constexpr double kBlendRange = 10.0;  // most a tuned factor may differ from the fitted one

        /** One point of the half-step lattice in the support of a cell: its problem, the weight
            of the cell in the blend there and the blend of the other corners. */
        struct BlendSample
        {
            Problem prob;
            double weight;
            Factors rest;
        };

        /** Cost of the blends at the samples with the cell at v (Fw, zero, Fz), with J^T J and
            J^T r over v when jtj is non-null. */
        double blendCost (const std::vector<BlendSample>& samples, const double* v, double (*jtj)[3], double* jtr) noexcept
        {
            if (jtj != nullptr)
                clearNormalEquations (jtj, jtr);
            double cost = 0;
            for (const auto& s : samples)
            {
                const double zero = s.rest.zero + s.weight * v[1];
                const double x[3] = { s.rest.fw + s.weight * v[0], zero * zero, s.rest.fz + s.weight * v[2] };
                if (! (x[0] > 0.0) || ! (x[2] > 0.0))
                    return std::numeric_limits<double>::infinity();
                double sj[3][3], sr[3];
                cost += s.prob.evaluate (x, jtj != nullptr ? sj : nullptr, sr);
                if (jtj != nullptr)
                {
                    // Chain rule from (Fw, u, Fz) at the blend to the cell's own values.
                    const double t[3] = { s.weight, s.weight * 2.0 * zero, s.weight };
                    for (int a = 0; a < 3; ++a)
                    {
                        jtr[a] += t[a] * sr[a];
                        for (int b = 0; b < 3; ++b)
                            jtj[a][b] += t[a] * t[b] * sj[a][b];
                    }
                }
            }
            return cost;
        }

        /** A few damped Gauss-Newton steps of one cell's values over its blend samples, with
            the frequency and damping factors kept within a factor kBlendRange of the cell's
            fitted ones (`fitted`). Without that bound a low-pass cell at a fold ran off towards
            a section that degenerates to first order (factors of 1e8), where the blends keep
            improving a little; no table should hold such values. */
        Factors refineCell (const std::vector<BlendSample>& samples, bool zeroActive, const Factors& start, const Factors& fitted)
        {
            const double lo[3] = { fitted.fw / kBlendRange, 0.0, fitted.fz / kBlendRange };
            const double hi[3] = { fitted.fw * kBlendRange, std::numeric_limits<double>::infinity(), fitted.fz * kBlendRange };
            double v[3] = { start.fw, zeroActive ? start.zero : 0.0, start.fz };
            double jtj[3][3], jtr[3];
            double cost = blendCost (samples, v, jtj, jtr);
            if (! std::isfinite (cost))
                return start;
            const int active[3] = { 0, zeroActive ? 1 : 2, 2 };
            const int count = zeroActive ? 3 : 2;
            const auto evaluate = [&] (const double* t, double (*j)[3], double* r)
            {
                for (int k = 0; k < count; ++k)
                    if (! (t[active[k]] >= lo[active[k]] && t[active[k]] <= hi[active[k]]))
                        return std::numeric_limits<double>::infinity();
                return blendCost (samples, t, j, r);
            };
            double lambda = 1e-3;
            for (int iteration = 0; iteration < kBlendIterations; ++iteration)
            {
                double decrease = 0, relativeStep = 0;
                if (! dampedStep (v, jtj, jtr, cost, lambda, active, count, evaluate, decrease, relativeStep))
                    break;
                if (decrease <= 1e-12 * cost)
                    break;
            }
            return { v[0], zeroActive ? v[1] : 0.0, v[2] };
        }

        /** Third pass: the designers blend neighbouring cells linearly, so the values that serve
            them best are not the fits at the nodes alone but the ones whose blends fit best
            everywhere between them. The pass minimises the sum of the objective over the lattice
            of half steps (nodes, edge midpoints, face and box centres), one cell at a time with
            its neighbours held (block coordinate descent, a few damped Gauss-Newton steps per
            visit), starting from the fitted cells so that it stays on their solution. Cells that
            share no lattice point are updated together: the 2^D colours of the parity of their
            indices (D the table's axes) take turns, so the result depends neither on the order nor
            on the thread count. Pinned cells are not refined: the reference cells keep their
            fitted values, and the cells with nothing to fit are set from their level neighbours
            after every colour's turn (`afterSweep`). */
        template <typename AfterSweep>
        void refineForBlending (Designer d, const Layout& L, std::vector<Factors>& cells, const std::vector<char>& pinned, int threads,
                                const AfterSweep& afterSweep)
        {
            const int counts[4] = { L.countX, L.countL, L.countZ, L.countY };
            const int strides[4] = { L.countL * L.countZ * L.countY, L.countZ * L.countY, L.countY, 1 };
            const bool zeroActive = shapeOf (d).n1;
            const int cellCount = L.cellCount();
            int axes[4], axisCount = 0;
            for (int a = 0; a < 4; ++a)
                if (counts[a] > 1)
                    axes[axisCount++] = a;
            const int S = kBlendSubdivision;
            const std::vector<Factors> fitted (cells);
            int offsetCount = 1;
            for (int k = 0; k < axisCount; ++k)
                offsetCount *= 2 * S - 1;

            for (int sweep = 0; sweep < kBlendSweeps; ++sweep)
                for (int colour = 0; colour < (1 << axisCount); ++colour)
                {
                    std::vector<Factors> next (cells);
                    runParallel (cellCount, threads, [&] (int cell)
                    {
                        int index[4];
                        cellCoordinates (L, cell, index);
                        int parity = 0;
                        for (int k = 0; k < axisCount; ++k)
                            parity |= (index[axes[k]] & 1) << k;
                        if (parity != colour || pinned[(std::size_t) cell])
                            return;

                        std::vector<BlendSample> samples;
                        samples.reserve ((std::size_t) offsetCount);
                        for (int o = 0; o < offsetCount; ++o)
                        {
                            // Position in 1/S steps, and along every axis the one or two nodes
                            // the designers blend there with their weights.
                            int pos[4] = { S * index[0], S * index[1], S * index[2], S * index[3] };
                            int lower[4] = { index[0], index[1], index[2], index[3] };
                            double upperWeight[4] = { 0, 0, 0, 0 };
                            bool inside = true;
                            for (int k = 0, code = o; k < axisCount; ++k, code /= 2 * S - 1)
                            {
                                const int a = axes[k];
                                pos[a] += code % (2 * S - 1) - (S - 1);
                                inside = inside && pos[a] >= 0 && pos[a] <= S * (counts[a] - 1);
                                lower[a] = pos[a] >= 0 ? pos[a] / S : -1;
                                upperWeight[a] = (double) (pos[a] - S * lower[a]) / S;
                            }
                            if (! inside)
                                continue;
                            if (d == Designer::fullShape && pos[1] == S * 12 && pos[2] == pos[3])
                                continue; // the prototype is 1 there: nothing to fit

                            double weight = 0;
                            Factors rest { 0, 0, 0 };
                            for (int corner = 0; corner < (1 << axisCount); ++corner)
                            {
                                int at = 0;
                                double w = 1;
                                for (int a = 0; a < 4; ++a)
                                    at += lower[a] * strides[a];
                                for (int k = 0; k < axisCount && w > 0.0; ++k)
                                {
                                    const int a = axes[k];
                                    const bool up = (corner >> k) & 1;
                                    w *= up ? upperWeight[a] : 1.0 - upperWeight[a];
                                    at += up ? strides[a] : 0;
                                }
                                if (! (w > 0.0))
                                    continue;
                                if (at == cell)
                                {
                                    weight = w;
                                    continue;
                                }
                                const Factors& f = cells[(std::size_t) at];
                                rest.fw += w * f.fw;
                                rest.zero += w * f.zero;
                                rest.fz += w * f.fz;
                            }
                            double at[4], c[4];
                            for (int a = 0; a < 4; ++a)
                                at[a] = (double) pos[a] / S;
                            physicalCoordinates (L, at, c);
                            samples.push_back ({ Problem (d, prototypeAt (d, c[0], c[1], c[2], c[3])), weight, rest });
                        }
                        if (! samples.empty())
                            next[(std::size_t) cell] = refineCell (samples, zeroActive, cells[(std::size_t) cell], fitted[(std::size_t) cell]);
                    });
                    cells.swap (next);
                    afterSweep (cells);
                }
        }
    }

    bool isReferenceCell (Designer d, int cell) noexcept
    {
        const Layout L = layoutOf (d);
        int index[4];
        cellCoordinates (L, cell, index);
        const auto near = [] (double v, double target) { return std::abs (v - target) < 1e-9; };
        const double x = L.x (index[0]), y = L.y (index[3]);
        const bool referenceY = near (y, 0.0) || near (y, 0.5) || near (y, 1.0);
        switch (d)
        {
            case Designer::bandPass:
            case Designer::fullShape:
                if (d == Designer::fullShape && (index[1] != 12 || index[2] != 5))
                    return false;
                return referenceY && (near (x, 0.0) || near (x, 0.48) || near (x, 0.88));
            case Designer::highPass:
            case Designer::lowPass:
                return referenceY && (near (x, 0.0) || near (x, 0.5) || near (x, 0.88));
            case Designer::notch:
            case Designer::zeroLowPass:
            case Designer::zeroHighPass:
                return false;
        }
        return false;
    }

    std::vector<double> generateDesigner (Designer d, int threads)
    {
        const Layout L = layoutOf (d);
        std::vector<Factors> cells ((std::size_t) L.cellCount());

        // X = 0: walk (L, Z, Y) cell by cell, each from the best fit reached from its fitted
        // neighbours.
        for (int iL = 0; iL < L.countL; ++iL)
            for (int iZ = 0; iZ < L.countZ; ++iZ)
                for (int iY = 0; iY < L.countY; ++iY)
                {
                    if (isDegenerateCell (d, iL, iZ, iY))
                        continue;
                    cells[(std::size_t) L.cellIndex (0, iL, iZ, iY)]
                        = fitSpine (d, L, iL, iZ, iY, [&cells] (int cell) { return cells[(std::size_t) cell]; });
                }

        // Every line upwards in X; lines are independent, so threads share them out freely.
        const int lineCount = L.countL * L.countZ * L.countY;
        runParallel (lineCount, threads, [&] (int line)
        {
            const int iY = line % L.countY, iZ = (line / L.countY) % L.countZ, iL = line / (L.countY * L.countZ);
            if (isDegenerateCell (d, iL, iZ, iY))
                return;
            const auto out = marchLine (d, L, iL, iZ, iY, cells[(std::size_t) L.cellIndex (0, iL, iZ, iY)]);
            for (int iX = 1; iX < L.countX; ++iX)
                cells[(std::size_t) L.cellIndex (iX, iL, iZ, iY)] = out[(std::size_t) iX];
        });

        smoothSolutions (d, L, cells, threads);
        // Cells with nothing to fit take the mean of their level neighbours (L = -2 and +2 dB).
        const auto fillDegenerateCells = [&L, d] (std::vector<Factors>& c)
        {
            for (int iX = 0; iX < L.countX; ++iX)
                for (int iZ = 0; iZ < L.countZ; ++iZ)
                    for (int iY = 0; iY < L.countY; ++iY)
                        if (isDegenerateCell (d, 12, iZ, iY))
                        {
                            const Factors& a = c[(std::size_t) L.cellIndex (iX, 11, iZ, iY)];
                            const Factors& b = c[(std::size_t) L.cellIndex (iX, 13, iZ, iY)];
                            c[(std::size_t) L.cellIndex (iX, 12, iZ, iY)]
                                = { 0.5 * (a.fw + b.fw), 0.5 * (a.zero + b.zero), 0.5 * (a.fz + b.fz) };
                        }
        };
        fillDegenerateCells (cells);

        {
            // Tuned for the blend; reference cells and cells with nothing to fit are held.
            std::vector<char> pinned ((std::size_t) L.cellCount(), 0);
            for (int c = 0; c < L.cellCount(); ++c)
            {
                int index[4];
                cellCoordinates (L, c, index);
                pinned[(std::size_t) c] = isReferenceCell (d, c) || isDegenerateCell (d, index[1], index[2], index[3]) ? 1 : 0;
            }
            refineForBlending (d, L, cells, pinned, threads, fillDegenerateCells);
        }

        std::vector<double> values (L.valueCount());
        const auto n = (std::size_t) L.cellCount();
        for (std::size_t c = 0; c < n; ++c)
        {
            values[c] = cells[c].fw;
            if (L.hasZeroTerm)
            {
                values[n + c] = cells[c].zero;
                values[2 * n + c] = cells[c].fz;
            }
            else
                values[n + c] = cells[c].fz;
        }
        return values;
    }

    std::vector<double> generateAll (int threads)
    {
        std::vector<double> all;
        all.reserve (totalValueCount());
        for (int d = 0; d < kDesignerCount; ++d)
        {
            const auto v = generateDesigner ((Designer) d, threads);
            all.insert (all.end(), v.begin(), v.end());
        }
        return all;
    }
}
