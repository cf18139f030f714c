#include "product/ZorsSetup.h"

#include "dsp/TPublicEffect.h"
#include "framework/base/TextUtilities.h"

#include <cmath>
#include <limits>

ZorsSetup::ZorsSetup() = default;

ZorsSetup::~ZorsSetup()
{
    // Notes first, then the adapter with its model, then the effect.
    scribbles.clear();
    scribbleIds.clear();
    publicEffect.reset();
    effect.reset();
}

//==============================================================================
int ZorsSetup::addScribble (const juce::String& text, juce::Point<int> position, float height)
{
    // Loaded ids never exceed maxScribbleId, so this takes about a billion new notes.
    const int id = nextScribbleId;
    nextScribbleId = juce::jmin (nextScribbleId, std::numeric_limits<int>::max() - 1) + 1;
    auto note = std::make_unique<Scribble>();
    note->id = id;
    note->text = text;
    note->x = position.x;
    note->y = position.y;
    note->height = height;
    scribbles[id] = std::move (note);
    scribbleIds.add (id);
    return id;
}

bool ZorsSetup::removeScribble (int id)
{
    const auto found = scribbles.find (id);

    if (found == scribbles.end())
        return false;

    scribbles.erase (found);
    scribbleIds.removeFirstMatchingValue (id);
    return true;
}

ZorsSetup::Scribble* ZorsSetup::getScribble (int id) const
{
    const auto found = scribbles.find (id);
    return found != scribbles.end() ? found->second.get() : nullptr;
}

ZorsSetup::ScribbleMap ZorsSetup::readScribbles (const juce::XmlElement& state, juce::Array<int>* order)
{
    ScribbleMap notes;

    // Tags compare exactly, without JUCE's helpers, which assert on a case mismatch that a
    // hand-edited file may hold.
    const juce::XmlElement* list = nullptr;

    for (const auto* child : state.getChildIterator())
    {
        if (child->getTagName() == "scribbles")
        {
            list = child;
            break;
        }
    }

    if (list != nullptr)
    {
        for (const auto* item : list->getChildIterator())
        {
            juce::int64 id = 0;

            // A note whose id is no number of the range ids are given from is dropped: the
            // ids after it would run out of the int range.
            if (item->getTagName() != "scribble"
                || ! vq::parseBoundedInt (item->getStringAttribute ("id"), 0, maxScribbleId, id))
                continue;

            const auto coordinate = [item] (const char* name)
            {
                constexpr juce::int64 widest = 1000000000000000000;
                juce::int64 value = 0;
                vq::parseBoundedInt (item->getStringAttribute (name), -widest, widest, value);
                return (int) juce::jlimit (-maxScribbleCoordinate, maxScribbleCoordinate, value);
            };

            const auto height = vq::numberAttribute (*item, "height", 0.0);

            auto note = std::make_unique<Scribble>();
            note->id = (int) id;
            note->text = item->getStringAttribute ("text");
            note->height = std::isfinite (height) ? (float) juce::jlimit (0.0, (double) maxScribbleCoordinate, height) : 0.0f;
            note->x = coordinate ("x");
            note->y = coordinate ("y");
            if (order != nullptr)
                order->addIfNotAlreadyThere (note->id);

            notes[note->id] = std::move (note);
        }
    }

    return notes;
}

void ZorsSetup::replaceScribbles (ScribbleMap&& notes, const juce::Array<int>& order)
{
    scribbles = std::move (notes);
    scribbleIds.clearQuick();

    for (const int id : order)
        if (scribbles.count (id) != 0)
            scribbleIds.addIfNotAlreadyThere (id);

    for (const auto& entry : scribbles)
    {
        scribbleIds.addIfNotAlreadyThere (entry.first);

        if (entry.first >= nextScribbleId)
            nextScribbleId = entry.first + 1;
    }
}

//==============================================================================
juce::XmlElement* ZorsSetup::saveState()
{
    auto* element = new juce::XmlElement ("setup");
    auto* list = element->createNewChildElement ("scribbles");

    for (const auto& entry : scribbles)
    {
        const auto& note = *entry.second;
        auto* item = list->createNewChildElement ("scribble");
        item->setAttribute ("id", note.id);
        item->setAttribute ("text", note.text);
        item->setAttribute ("x", note.x);
        item->setAttribute ("y", note.y);
        item->setAttribute ("height", (double) note.height);
    }

    return element;
}

juce::Result ZorsSetup::loadState (const juce::XmlElement& state, Domain)
{
    juce::Array<int> order;
    auto notes = readScribbles (state, &order);
    replaceScribbles (std::move (notes), order);
    return juce::Result::ok();
}

//==============================================================================
void ZorsSetup::process (float** outputs, const float** inputs, int numSamples)
{
    // Without a model (a build that lacks it) the host buffer passes unchanged.
    if (publicEffect != nullptr)
        publicEffect->process (outputs, inputs, numSamples);
}

void ZorsSetup::prepare (int numInputs, int numOutputs, float rate)
{
    if (publicEffect != nullptr)
        publicEffect->prepare (numInputs, numOutputs, rate);
}

void ZorsSetup::setSidechainChannels (int count)
{
    if (publicEffect != nullptr)
        publicEffect->setSidechainChannels (juce::jlimit (0, 2, count));
}

void ZorsSetup::setTempo (float newBpm)
{
    if (publicEffect != nullptr)
        publicEffect->setTempo (newBpm);
}

int ZorsSetup::getLatencySamples (int hostBlockSize)
{
    return publicEffect != nullptr ? publicEffect->getLatencySamples (hostBlockSize) : 0;
}

float ZorsSetup::setParameter (const vq::ParamHandle&, int engineIndex, float value)
{
    if (engineIndex == 10000)
    {
        const bool active = value >= 0.5f;

        if (publicEffect != nullptr)
            publicEffect->setActive (active ? 1 : 0);

        return active ? 1.0f : 0.0f;
    }

    return publicEffect != nullptr ? publicEffect->setParameter (engineIndex, 0, value) : 0.0f;
}

void ZorsSetup::decayMeters (int milliseconds)
{
    if (publicEffect != nullptr)
        publicEffect->decayMeters (milliseconds);
}
