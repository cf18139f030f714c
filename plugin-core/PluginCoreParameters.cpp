/*
 * Applies parameter changes and gestures to the current setup, and passes them on to the bound
 * host automations, the dirty flag, the undo history and the listeners. A gesture is kept in
 * openGestures from begin to end, and a value set in between refreshes the automations recorded
 * there. The typed setters differ only in the lambda they give to setParameterValue_, which does
 * the shared work.
 */
#include "plugin-core/PluginAutomation.h"
#include "plugin-core/PluginCore.h"

namespace vq
{
    namespace
    {
        std::pair<int, juce::String> gestureKey (const ParamHandle& handle)
        {
            // Handles with equal index and name share one entry, so begin and end may be called
            // with different handle objects.
            return { handle.index, handle.name };
        }
    }

    void PluginCore::beginParameterGesture (const ParamHandle& handle, bool notify)
    {
        juce::Array<PluginAutomation*> bound;

        for (auto* automation : automations)
            if (automation->matchesHandle (handle))
                bound.add (automation);

        if (! bound.isEmpty())
        {
            // A second begin while the gesture is still open joins it: an automation already in
            // the gesture is not counted twice, so the one end that follows closes it.
            auto& open = openGestures[gestureKey (handle)];

            for (auto* automation : bound)
            {
                if (open.count (automation) != 0)
                    continue;

                // The host hears one begin however many handles hold this automation. With two
                // matching handles the count goes 0, 1, 2 and only the first step calls
                // beginChangeGesture; on the way back only the step from 1 to 0 calls
                // endChangeGesture.
                if (automation->gestureCount.load() == 0)
                    automation->beginChangeGesture();

                ++automation->gestureCount;
                open.insert (automation);
            }
        }

        if (notify)
            callListeners ([this, &handle] (Listener& l) { l.parameterGestureBegan (this, handle); });
    }

    void PluginCore::endParameterGesture (const ParamHandle& handle, bool notify)
    {
        const auto found = openGestures.find (gestureKey (handle));

        if (found != openGestures.end())
        {
            // Copied because erase destroys the stored set. With the entry gone before the host is
            // called, a repeated end for this handle finds no automation to close.
            const auto open = found->second;
            openGestures.erase (found);

            for (auto* automation : open)
            {
                const int before = automation->gestureCount.load();
                automation->gestureCount = juce::jmax (0, before - 1);

                if (before <= 1)
                {
                    automation->endChangeGesture();
                    automation->forceNextChange = true;
                }
            }
        }

        // Runs even when no automation was in the gesture, so parameters without host automation
        // get undo steps too.
        if (undoOnGestureEnd && undoSuspendCount <= 0)
        {
            auto* setup = getSetup();
            recordUndoStep (setup != nullptr ? setup->getParameterDisplayName (handle) : juce::String());
        }

        if (notify)
            callListeners ([this, &handle] (Listener& l) { l.parameterGestureEnded (this, handle); });
    }

    template <typename Setter>
    void PluginCore::setParameterValue_ (const ParamHandle& handle, Setter&& setter, bool notify,
                                         const juce::var* extra, bool rangeChange)
    {
        auto* setup = getSetup();
        auto* parameter = setup != nullptr ? setup->getParameter (handle) : nullptr;

        if (parameter == nullptr)
            return;

        const bool valueChanged = setter (*parameter);
        juce::uint16 flags = 0;

        if (valueChanged)
            flags |= PluginSetup::valueChanged;

        if (valueChanged && parameter->persistent)
            flags |= PluginSetup::persistentValueChanged;

        // The setup has the last word: the flags it returns replace the ones computed here, so it
        // decides whether the change counts as one for everything below.
        flags = setup->parameterValueSet (handle, flags);
        const bool changed = (flags & PluginSetup::valueChanged) != 0;

        if (changed)
        {
            // Looked up with find, since operator[] would leave an empty entry behind for a handle
            // without an open gesture.
            const auto open = openGestures.find (gestureKey (handle));

            if (open != openGestures.end())
                for (auto* automation : open->second)
                    automation->refreshFromCoreFor (handle, true);
        }

        if (! changed)
            return;

        // The flag changes before the value listeners run, so they already see the new dirty
        // state. With the default virtuals a preset-independent parameter leaves it alone.
        if ((flags & PluginSetup::persistentValueChanged) != 0
            && (! parameter->presetIndependent || presetIndependentChangesMarkDirty()))
            changeDirtyFlag_ (true, notify);

        if (notify)
        {
            if (rangeChange)
                callListeners ([this, &handle, extra] (Listener& l) { l.parameterRangeValueChanged (this, handle, extra); });
            else
                callListeners ([this, &handle, extra] (Listener& l) { l.parameterValueChanged (this, handle, extra); });
        }
    }

    void PluginCore::setParameterNormalisedValue (const ParamHandle& handle, float value, bool notify, const juce::var* extra)
    {
        setParameterValue_ (handle, [value] (Parameter& p) { return p.setNormalisedValue (value); }, notify, extra, false);
    }

    void PluginCore::setParameterBoolValue (const ParamHandle& handle, bool value, bool notify, const juce::var* extra)
    {
        setParameterValue_ (handle, [value] (Parameter& p) { return p.setBoolValue (value); }, notify, extra, false);
    }

    void PluginCore::setParameterIntValue (const ParamHandle& handle, int value, bool notify, const juce::var* extra)
    {
        setParameterValue_ (handle, [value] (Parameter& p) { return p.setIntValue (value); }, notify, extra, false);
    }

    void PluginCore::setParameterRangeValue (const ParamHandle& handle, int value, bool notify, const juce::var* extra)
    {
        // No parameter kind has a range of its own to set: the value is re-applied unchanged.
        juce::ignoreUnused (value);
        // Flags therefore start at 0, and listeners are called only if parameterValueSet returns
        // valueChanged.
        setParameterValue_ (handle, [] (Parameter&) { return false; }, notify, extra, true);
    }

    void PluginCore::setStateDirty (bool dirty, bool notify)
    {
        changeDirtyFlag_ (dirty, notify);
    }

    void PluginCore::changeDirtyFlag_ (bool dirty, bool notify)
    {
        if (dirty == stateDirty)
            return;

        stateDirty = dirty;

        if (notify)
            callListeners ([this] (Listener& l) { l.dirtyStateChanged (this); });
    }
}
