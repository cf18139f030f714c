/*
 * Converts the core's state to XML and binary blocks and back, and keeps the undo history of such
 * states. Incoming data passes from setStateFromMemory through the text checks in readStateText to
 * setState, which loads it into the current setup or, through swapLoad_, into a second one that
 * the engine is asked to install. The domain decides what goes along: preset content gets no core
 * attributes, undo snapshots get the tempo, and host states get the tempo, the dirty flag and the
 * preset source. The core's own fields change only after the setup has accepted the state.
 */
#include "plugin-core/PluginAutomation.h"
#include "plugin-core/PluginCore.h"
#include "plugin-core/PluginCoreLinks.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/TextUtilities.h"
#include "framework/base/XmlMarkupCheck.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vq
{
    namespace
    {
        // The markup check and the parser are given the same limit, so they have to change
        // together.
        constexpr int maxStateNesting = 128;
        constexpr double minCoreBpm = 1.0;
        constexpr double maxCoreBpm = 1000.0;

        /** The reason the markup is refused, or an empty text. */
        juce::String checkMarkup (const juce::String& text)
        {
            switch (checkXmlMarkup (text, maxStateNesting))
            {
                case XmlMarkupProblem::invalidElementName:   return "The state data holds an element with an invalid name";
                case XmlMarkupProblem::invalidAttributeName: return "The state data holds an attribute with an invalid name";
                case XmlMarkupProblem::nestedTooDeeply:      return "The state data is nested too deeply";
                case XmlMarkupProblem::none:                 break;
            }

            return {};
        }

        /** An XML declaration that names an encoding other than UTF-8 or UTF-16. */
        bool declaresForeignEncoding (const juce::String& text)
        {
            if (! text.trimStart().startsWith ("<?xml"))
                return false;

            const auto declaration = text.fromFirstOccurrenceOf ("<?xml", false, false).upToFirstOccurrenceOf ("?>", false, false);

            if (! declaration.contains ("encoding"))
                return false;

            // After this step the text begins at the opening quote. With encoding="ISO-8859-1" the
            // quote is taken from the first character, the value becomes ISO-8859-1 and the text
            // counts as foreign; "UTF-8" or "utf-16" passes. Taking the quote from the text lets
            // single quotes work too.
            auto rest = declaration.fromFirstOccurrenceOf ("encoding", false, false)
                                   .fromFirstOccurrenceOf ("=", false, false)
                                   .trimStart();
            const auto quote = juce::String::charToString (rest[0]);
            const auto value = rest.substring (1).upToFirstOccurrenceOf (quote, false, false);
            return ! value.startsWithIgnoreCase ("utf-");
        }

        /** Reads a block written by juce::AudioProcessor::copyXmlToBinary, refusing with a
            reason anything that is not such a block holding a well-formed document. */
        std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, int size, juce::String& problem)
        {
            const char* text = nullptr;
            size_t length = 0;

            switch (findBinaryXmlText (data, (size_t) size, text, length))
            {
                case BinaryXmlCheck::notBinaryXml: problem = "The state data is not a saved state"; return {};
                case BinaryXmlCheck::truncated:    problem = "The state data is truncated"; return {};
                case BinaryXmlCheck::ok:           break;
            }

            return PluginCore::readStateText (text, length, problem);
        }
    }

    std::unique_ptr<juce::XmlElement> PluginCore::readStateText (const char* text, size_t length, juce::String& problem)
    {
        // The upper limit exists because the length is cast to int for the string conversion
        // below.
        if (text == nullptr || length == 0 || length > (size_t) std::numeric_limits<int>::max())
        {
            problem = "The state data is empty";
            return {};
        }

        // This comes before the conversion because juce::String::fromUTF8 expects valid UTF-8.
        if (! isWellFormedUtf8 (text, length))
        {
            problem = "The state data holds damaged text";
            return {};
        }

        const auto xmlText = juce::String::fromUTF8 (text, (int) length);

        // An empty problem text means the markup passed, so the same variable serves as result and
        // reason. The check runs on the raw text, before a parser builds elements from it.
        if (problem = checkMarkup (xmlText); problem.isNotEmpty())
            return {};

        if (declaresForeignEncoding (xmlText))
        {
            problem = "The state data uses an unsupported text encoding";
            return {};
        }

        juce::String why;
        auto element = parseOutsideXml (text, length, why, maxStateNesting);

        if (element == nullptr)
        {
            problem = "The state data is not valid XML: " + why;
            return {};
        }

        // A state is kept as binary XML, which is written on one line: JUCE's writer cannot
        // write an element holding both text and elements there.
        if (hasMixedContent (*element))
        {
            problem = "The state data holds text beside elements";
            return {};
        }

        problem.clear();
        return element;
    }

    std::unique_ptr<juce::XmlElement> PluginCore::readStateText (const juce::String& text, juce::String& problem)
    {
        // The byte count leaves out the terminating zero, so the parser sees just the text.
        return readStateText (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
    }

    namespace
    {
        /** The core attributes a domain carries must hold usable values. */
        juce::Result checkCoreAttributes (const juce::XmlElement& state, PluginSetup::Domain domain)
        {
            // A missing tempo is accepted, since setState then falls back to 120. Preset content
            // is not checked because setState does not read the tempo from it.
            if (domain == PluginSetup::presetContent || ! state.hasAttribute ("core_bpm"))
                return juce::Result::ok();

            const auto text = state.getStringAttribute ("core_bpm").trim();
            double bpm = 0.0;

            // Both limits are inclusive: "1000" is accepted and "0.5" is refused. The message
            // quotes at most 40 characters, so a very long attribute cannot swell it.
            if (! parseFiniteNumber (text, bpm) || bpm < minCoreBpm || bpm > maxCoreBpm)
                return juce::Result::fail ("The state's tempo \"core_bpm\" is out of range: " + text.substring (0, 40));

            return juce::Result::ok();
        }
    }

    //==============================================================================
    void PluginCore::UndoHistory::push (juce::XmlElement* snapshot, const juce::String& description)
    {
        ++index;

        while (snapshots.size() > index)
        {
            snapshots.removeLast();
            descriptions.remove (descriptions.size() - 1);
        }

        // Keep the two arrays the same length even after an index moved out of range.
        while (descriptions.size() > snapshots.size())
            descriptions.remove (descriptions.size() - 1);

        snapshots.add (snapshot);
        descriptions.add (description);

        // The oldest entries go first, from both arrays at once, so that a description keeps the
        // same position as its snapshot.
        while (snapshots.size() > maxSnapshots)
        {
            snapshots.remove (0);
            descriptions.remove (0);
        }

        // Set anew because removing entries at the front shifts the newest one down.
        index = snapshots.size() - 1;
    }

    void PluginCore::UndoHistory::clear()
    {
        snapshots.clear();
        descriptions.clear();
        // The next push raises this to 0, the position of the first entry.
        index = -1;
    }

    //==============================================================================
    juce::XmlElement* PluginCore::createStateXml (PluginSetup::Domain domain)
    {
        auto* setup = getSetup();
        auto* state = setup != nullptr ? setup->saveState() : nullptr;

        if (state == nullptr)
            state = new juce::XmlElement ("setup");

        if (domain == PluginSetup::hostState)
        {
            state->setAttribute ("setup_dirty", stateDirty ? 1 : 0);
            state->setAttribute ("source_bank_name", setup != nullptr ? setup->getSourceBankName() : juce::String());
            state->setAttribute ("source_preset_name", setup != nullptr ? setup->getSourcePresetName() : juce::String());
            state->setAttribute ("source_preset_id", setup != nullptr ? setup->getSourcePresetId() : juce::String());
        }

        // Preset content gets no tempo here, so loading a preset leaves the core's tempo and its
        // source as they are.
        if (domain == PluginSetup::hostState || domain == PluginSetup::undoSnapshot)
        {
            state->setAttribute ("core_bpm", (double) coreBpm);
            state->setAttribute ("bpm_source", bpmSource.load());
        }

        return state;
    }

    void PluginCore::getStateAsBinary (juce::MemoryBlock& dest, PluginSetup::Domain domain)
    {
        saveStateToMemoryBlock (dest, domain);
    }

    void PluginCore::saveStateToMemoryBlock (juce::MemoryBlock& dest, PluginSetup::Domain domain)
    {
        std::unique_ptr<juce::XmlElement> state (createStateXml (domain));
        dest.reset();
        copyXmlToBinary (*state, dest);
    }

    juce::Result PluginCore::setStateFromMemory (const void* data, int size, PluginSetup::Domain domain)
    {
        // An empty block is a success that changes nothing and tells no listener. Callers that
        // need real content have to test for it first, as loadStateFromFile does.
        if (size == 0)
            return juce::Result::ok();

        if (size < 0 || data == nullptr)
            return juce::Result::fail ("The state data is not a saved state");

        // The marker stands for a block without a state. The size is tested first so that the
        // comparison of 9 bytes cannot read past a shorter block.
        if (size >= 9 && std::memcmp (data, "VQ_NODATA", 9) == 0)
            return juce::Result::ok();

        juce::String problem;
        auto state = readBinaryXml (data, size, problem);

        if (state == nullptr)
            return juce::Result::fail (problem);

        return setState (*state, domain);
    }

    juce::Result PluginCore::setState (const juce::XmlElement& state, PluginSetup::Domain domain)
    {
        // Raised here and lowered at the end. A return in between would leave the depth above
        // zero, and listeners would never hear that loading is over.
        changeLoadDepth_ (1);

        auto result = checkCoreAttributes (state, domain);

        if (result.wasOk())
        {
            // Undo snapshots go straight into the current setup; other domains do so only when
            // loadsStateInPlace is set, and otherwise load into a second setup.
            if (loadsStateInPlace || domain == PluginSetup::undoSnapshot)
                result = loadIntoSetup_ (state, domain);
            else
                result = swapLoad_ (state, domain);
        }

        // A refused state leaves the core's own flags, source and history as they were.
        if (result.wasOk())
        {
            // The tempo attributes come first, so that the snapshot a host state starts the
            // history with holds them too.
            if (domain != PluginSetup::presetContent)
            {
                coreBpm = (float) numberAttribute (state, "core_bpm", 120.0);
                const int source = intAttribute (state, "bpm_source", 0);
                // Only 0, 1 and 2 are known to tempoForBpmSource_, so another number, such as 7,
                // becomes 0, the host's tempo.
                bpmSource = (source == 1 || source == 2) ? source : 0;
            }

            if (domain == PluginSetup::undoSnapshot)
            {
                // Stepping through the history counts as a modification. The history itself is not
                // reset here, so the other steps stay reachable.
                changeDirtyFlag_ (true, true);
            }
            else if (domain == PluginSetup::hostState)
            {
                // The dirty flag, preset name and preset id each have a second attribute name,
                // read only when the first is absent. A state with just "_statedirty" set to 1
                // therefore loads as modified.
                const bool dirty = state.hasAttribute ("setup_dirty") ? state.getBoolAttribute ("setup_dirty")
                                                                      : state.getBoolAttribute ("_statedirty", false);
                changeDirtyFlag_ (dirty, true);

                if (auto* setup = getSetup())
                {
                    setup->setSourceBankName (state.getStringAttribute ("source_bank_name"));
                    setup->setSourcePresetName (state.hasAttribute ("source_preset_name") ? state.getStringAttribute ("source_preset_name")
                                                                                          : state.getStringAttribute ("_statename"));
                    setup->setSourcePresetId (state.hasAttribute ("source_preset_id") ? state.getStringAttribute ("source_preset_id")
                                                                                      : state.getStringAttribute ("_stateId"));
                }

                resetUndoHistory ("State loaded from host");
            }

        }

        // This and the notifications below also run after a refusal, so a listener cannot take the
        // call as proof that the state was accepted; only the returned result tells.
        stateLoaded (domain);
        callListeners ([this, domain] (Listener& l) { l.coreStateChanged (this, domain); });

        for (auto* automation : automations)
        {
            // The refresh sits between the begin and end of a gesture, so that a host sees the new
            // value as one complete change.
            automation->beginChangeGesture();
            automation->refreshFromCore();
            automation->endChangeGesture();
        }

        // Lowered last, so that listeners and automations above still run while the core counts as
        // loading.
        changeLoadDepth_ (-1);
        return result;
    }

    juce::Result PluginCore::loadIntoSetup_ (const juce::XmlElement& state, PluginSetup::Domain domain)
    {
        auto* setup = getSetup();

        if (setup == nullptr)
            return juce::Result::fail ("There is no setup to load the state into");

        if (locksCallbackDuringStateLoad)
        {
            // The lock is held until loadState has returned, which keeps the audio callback from
            // running on a half-loaded setup.
            const juce::ScopedLock sl (hostProcessor_()->getCallbackLock());
            return setup->loadState (state, domain);
        }

        return setup->loadState (state, domain);
    }

    // The setup is a parameter because swapLoad_ asks about two of them, the current and the
    // incoming one. It matters only for source 2; source 1 uses the core's tempo and source 0 the
    // host's.
    float PluginCore::tempoForBpmSource_ (PluginSetup& setup) const
    {
        switch (bpmSource.load())
        {
            case 2: return setup.getBpm();
            case 1: return coreBpm;
            case 0: return hostBpm.load();
            default: return 120.0f;
        }
    }

    // Everything is prepared on a second setup while the current one is only read, so a failure at
    // any point before the install request leaves the current setup in place.
    juce::Result PluginCore::swapLoad_ (const juce::XmlElement& state, PluginSetup::Domain domain)
    {
        auto* current = getSetup();
        std::unique_ptr<PluginSetup> incoming (createPluginSetup());

        if (current == nullptr || incoming == nullptr || incoming->getEngine() == nullptr)
            return juce::Result::fail ("There is no setup to load the state into");

        // The new setup takes over the core's bus layout and, below, its sample rate before it
        // receives a state. The engine is prepared again only where one of them differs.
        if (incoming->inputBuses != busesLayout.inputBuses || incoming->outputBuses != busesLayout.outputBuses)
        {
            incoming->inputBuses = busesLayout.inputBuses;
            incoming->outputBuses = busesLayout.outputBuses;
            incoming->prepareEngine();
        }

        if (incoming->sampleRate != sampleRate)
        {
            incoming->sampleRate = sampleRate;
            incoming->prepareEngine();
        }

        incoming->getEngine()->setTempo (tempoForBpmSource_ (*current));

        // The host's song position is passed on only while the tempo comes from the host as well.
        if (followsSongPosition && bpmSource.load() == 0)
            incoming->getEngine()->setSongPosition (songPosition.load());

        // Start from a copy of the current setup, so that what the state leaves out stays.
        if (std::unique_ptr<juce::XmlElement> snapshot (current->saveState()); snapshot != nullptr)
            incoming->loadState (*snapshot, PluginSetup::hostState);

        auto result = incoming->loadState (state, domain);

        // A refused state is not installed: the current setup keeps sounding as it was.
        if (result.failed())
            return result;

        // Asked again because with source 2 the tempo belongs to the setup, which has its loaded
        // value only now. If the current setup runs at 120 and the loaded one at 90, the engine
        // gets 120 first and 90 here.
        incoming->getEngine()->setTempo (tempoForBpmSource_ (*incoming));

        // Ownership leaves this method with release(), so the incoming setup must not be used
        // after this line.
        engine->requestInstall (incoming.release(), (int) domain, hostProcessor_());
        return result;
    }

    // Loads may nest, and listeners hear only of the outermost one: 0 to 1 reports loading, 1 to 2
    // and back to 1 stay silent, and 1 to 0 reports idle. The depth cannot fall below zero.
    void PluginCore::changeLoadDepth_ (int delta)
    {
        const bool wasIdle = stateLoadDepth == 0;
        stateLoadDepth = juce::jmax (0, stateLoadDepth + delta);
        const bool idle = stateLoadDepth == 0;

        if (wasIdle != idle)
            callListeners ([this, idle] (Listener& l) { l.stateLoadingChanged (this, idle); });
    }

    //==============================================================================
    void PluginCore::resetUndoHistory (const juce::String& description)
    {
        undoHistory.clear();

        // While undo is suspended the history stays empty, without a starting snapshot and without
        // a call to the listeners.
        if (undoSuspendCount > 0)
            return;

        // The first entry is the state as it is now, the point that later undo steps can return
        // to.
        undoHistory.push (createStateXml (PluginSetup::undoSnapshot), description);
        callListeners ([this] (Listener& l) { l.undoHistoryChanged (this); });
    }

    void PluginCore::recordUndoStep (const juce::String& description)
    {
        if (undoSuspendCount > 0)
            return;

        // The snapshot shows the state at the time of this call, so a step has to be recorded
        // after its change has been made.
        undoHistory.push (createStateXml (PluginSetup::undoSnapshot), description);
        callListeners ([this] (Listener& l) { l.undoHistoryChanged (this); });
    }
}
