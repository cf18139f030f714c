#pragma once

#include <juce_graphics/juce_graphics.h>

#include "framework/model/Effect.h"
#include "framework/model/PluginSetup.h"

#include <map>
#include <memory>

class TPublicEffect;

/** The family's setup: one effect with its parameters, the effect adapter that runs its
    model, and the scribble notes pinned on the panel. It is its own engine: the audio-side
    calls go straight to the adapter. */
class ZorsSetup : public vq::PluginSetup,
                  public vq::PluginSetup::Engine
{
public:
    /** One scribble note: its centre in unscaled editor coordinates and its text size. */
    struct Scribble
    {
        int id = 0;
        juce::String text;
        int x = 0, y = 0;
        float height = 0.0f;
    };

    /** Notes by id. */
    using ScribbleMap = std::map<int, std::unique_ptr<Scribble>>;

    ZorsSetup();
    ~ZorsSetup() override;

    // Scribble notes ----------------------------------------------------------------------
    /** Adds a note under a new id (ids are never reused) and returns the id. */
    int addScribble (const juce::String& text, juce::Point<int> position, float height);
    bool removeScribble (int id);
    Scribble* getScribble (int id) const;
    /** The note ids in insertion order. */
    const juce::Array<int>& getScribbleIds() const noexcept { return scribbleIds; }
    int getNextScribbleId() const noexcept { return nextScribbleId; }

    // Document side -----------------------------------------------------------------------
    /** A `setup` element holding the notes; the product adds the rest. */
    juce::XmlElement* saveState() override;

    /** Replaces the notes with those of the document. Never fails. */
    juce::Result loadState (const juce::XmlElement& state, Domain domain) override;

    vq::PluginSetup::Engine* getEngine() override { return this; }

    vq::Effect* getEffect() const noexcept { return effect.get(); }
    TPublicEffect* getPublicEffect() const noexcept { return publicEffect.get(); }

    // Engine side -------------------------------------------------------------------------
    void process (float** outputs, const float** inputs, int numSamples) override;
    void prepare (int numInputs, int numOutputs, float sampleRate) override;
    /** At most two side-chain channels reach the model. */
    void setSidechainChannels (int count) override;
    void setTempo (float bpm) override;
    int getLatencySamples (int hostBlockSize) override;
    /** Engine index 10000 is the model's active switch (on from 0.5); the answer is then 1 or 0. */
    float setParameter (const vq::ParamHandle& handle, int engineIndex, float value) override;
    void decayMeters (int milliseconds) override;

    /** The notes a document holds (a `scribble` without "id" is skipped; a repeated id replaces
        the earlier note). When order is given, it receives the ids in document order, each once,
        at the place of its first note. */
    static ScribbleMap readScribbles (const juce::XmlElement& state, juce::Array<int>* order = nullptr);

protected:
    /** Makes the notes exactly these, listed in the given order (ids of the map missing from it
        follow in ascending order); the next id only ever grows. */
    void replaceScribbles (ScribbleMap&& notes, const juce::Array<int>& order = {});

    std::unique_ptr<vq::Effect> effect;
    std::unique_ptr<TPublicEffect> publicEffect;

private:
    ScribbleMap scribbles;
    juce::Array<int> scribbleIds;
    int nextScribbleId = 1;

    /** The largest note id read from a document; larger ones drop the note. */
    static constexpr juce::int64 maxScribbleId = 1 << 30;

    /** Note positions and heights read from a document are clamped to this magnitude. */
    static constexpr juce::int64 maxScribbleCoordinate = 1 << 20;

    JUCE_DECLARE_NON_COPYABLE (ZorsSetup)
};
