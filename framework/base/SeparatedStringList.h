#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** A list of texts kept joined by one separator character, such as the ";" lists of the
        preset manager's messages. No quoting: an item must not contain the separator. */
    class SeparatedStringList
    {
    public:
        /** Splits text at every separator; an empty text gives no items. */
        SeparatedStringList (const juce::String& text, juce::juce_wchar separatorCharacter);

        void add (const juce::String& item);
        /** Adds the decimal text of a number. */
        void add (int number);

        /** The item at index, or an empty text when out of range. */
        juce::String operator[] (int index) const;

        int size() const noexcept { return items.size(); }

        /** The items with the separator between them; empty when there are none. */
        juce::String join() const;

        juce::String separator;
        juce::StringArray items;
    };
}
