/*
 * Cuts a text into items at one character and joins them with the same character, so a text that
 * is split and joined unchanged comes back as it was, empty items included.
 */
#include "framework/base/SeparatedStringList.h"

namespace vq
{
    SeparatedStringList::SeparatedStringList (const juce::String& text, juce::juce_wchar separatorCharacter)
        : separator (juce::String::charToString (separatorCharacter))
    {
        if (text.isEmpty())
            return;

        auto start = text.getCharPointer();

        for (auto p = start;; ++p)
        {
            // The end of the text closes the last item as a separator would: "a;;b;" gives "a",
            // "", "b" and "".
            if (p.isEmpty() || *p == separatorCharacter)
            {
                items.add (juce::String (start, p));

                if (p.isEmpty())
                    break;

                start = p + 1;
            }
        }
    }

    void SeparatedStringList::add (const juce::String& item) { items.add (item); }
    void SeparatedStringList::add (int number) { items.add (juce::String (number)); }

    juce::String SeparatedStringList::operator[] (int index) const
    {
        return juce::isPositiveAndBelow (index, items.size()) ? items[index] : juce::String();
    }

    juce::String SeparatedStringList::join() const
    {
        return items.joinIntoString (separator);
    }
}
