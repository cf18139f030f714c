#pragma once

// Synthetic table values for the correction designers: every container holds a linear function
// of its coordinates, so that any lookup (inside or outside the axes) has a known exact value.

#include <cassert>
#include <cstddef>
#include <functional>
#include <vector>

namespace synthetic
{
    /** Coordinates of one lookup; unused ones are 0. */
    struct Point
    {
        double x = 0, level = 0, z = 0, y = 0;
    };

    /** c + cx x + cl level + cz z + cy y. */
    struct Linear
    {
        double c = 1, cx = 0, cl = 0, cz = 0, cy = 0;
        double operator() (const Point& p) const { return c + cx * p.x + cl * p.level + cz * p.z + cy * p.y; }
    };

    enum class Role { x, level, z, y };

    struct Axis
    {
        Role role;
        double first, step;
        int count;
    };

    struct DesignerLayout
    {
        int containers;
        std::vector<Axis> axes;   // outermost first, points last
    };

    /** The designers in storage order: band-pass, notch, high-pass, low-pass, zero-low-pass,
        zero-high-pass, full shape. */
    inline std::vector<DesignerLayout> layouts()
    {
        const Axis x26 { Role::x, 0, 0.04, 26 }, x51 { Role::x, 0, 0.02, 51 }, level { Role::level, -24, 2, 25 };
        const Axis y11 { Role::y, 0, 0.1, 11 }, y25 { Role::y, 0, 0.05, 25 }, y31 { Role::y, 0, 0.05, 31 };
        const Axis z13 { Role::z, 0, 0.1, 13 }, y13 { Role::y, 0, 0.1, 13 };
        return {
            { 3, { x26, y11 } },
            { 3, { x26, level, y11 } },
            { 2, { x51, y25 } },
            { 3, { x51, y31 } },
            { 3, { x26, level, y11 } },
            { 3, { x26, level, y11 } },
            { 3, { x26, level, z13, y13 } },
        };
    }

    /** The whole block, container k of designer d filled from function (d, k). */
    inline std::vector<double> makeBlock (const std::function<Linear (int designer, int container)>& function)
    {
        std::vector<double> block;
        const auto all = layouts();
        for (int d = 0; d < (int) all.size(); ++d)
        {
            for (int k = 0; k < all[(size_t) d].containers; ++k)
            {
                const auto f = function (d, k);
                const auto& axes = all[(size_t) d].axes;
                std::vector<int> index (axes.size(), 0);
                for (;;)
                {
                    Point p;
                    for (size_t a = 0; a < axes.size(); ++a)
                    {
                        const double v = axes[a].first + axes[a].step * index[a];
                        switch (axes[a].role)
                        {
                            case Role::x: p.x = v; break;
                            case Role::level: p.level = v; break;
                            case Role::z: p.z = v; break;
                            case Role::y: p.y = v; break;
                        }
                    }
                    block.push_back (f (p));

                    size_t a = axes.size();
                    while (a > 0 && ++index[a - 1] == axes[a - 1].count)
                        index[--a] = 0;
                    if (a == 0)
                        break;
                }
            }
        }
        return block;
    }
}
