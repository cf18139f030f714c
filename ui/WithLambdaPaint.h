#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace trel
{
    /** A component whose painting is a function object set by its owner. */
    template <class Base>
    class WithLambdaPaint : public Base
    {
    public:
        /** How the function and the component's own painting combine. */
        enum PaintMode
        {
            functionOnly = 0,   ///< the function replaces the own painting
            functionOver = 1,   ///< the own painting first, the function over it
            functionUnder = 2   ///< the function first, the own painting over it
        };

        using Base::Base;
        ~WithLambdaPaint() override { paintFunction = nullptr; }

        void paint (juce::Graphics& g) override
        {
            if (! paintFunction)
            {
                Base::paint (g);
                return;
            }

            if (paintMode == functionUnder)
            {
                {
                    juce::Graphics::ScopedSaveState state (g);
                    paintFunction (g);
                }
                Base::paint (g);
            }
            else if (paintMode == functionOver)
            {
                {
                    juce::Graphics::ScopedSaveState state (g);
                    Base::paint (g);
                }
                paintFunction (g);
            }
            else
            {
                paintFunction (g);
            }
        }

        std::function<void (juce::Graphics&)> paintFunction;
        int paintMode = functionOnly;
    };
}
