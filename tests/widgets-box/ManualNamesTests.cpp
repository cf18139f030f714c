// The user manual names the controls as the panel prints them: every name in the first column
// of its control table is a section title, a knob's title or a word printed by a switch or a
// light, as the box generator draws them, and every knob and section is described.

#include "PanelLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    /** The first column of the manual's control table (header "Control;What it does"). */
    juce::StringArray controlTableNames()
    {
        const juce::File manual (juce::String (ZOR_SOURCE_DIR) + "/tools/manual/user-manual.ms");
        juce::StringArray lines;
        lines.addLines (manual.loadFileAsString());

        juce::StringArray names;
        const int header = lines.indexOf ("Control;What it does");
        bool inTextBlock = false;

        for (int i = header + 1; header >= 0 && i < lines.size() && lines[i] != ".TE"; ++i)
        {
            const auto& line = lines[i];

            if (inTextBlock)
            {
                inTextBlock = line != "T}";
                continue;
            }

            if (line.containsChar (';'))
                names.add (line.upToFirstOccurrenceOf (";", false, false).replace ("\\fB", {}).replace ("\\fP", {}));

            inTextBlock = line.endsWith ("T{");
        }

        return names;
    }
}

TEST (ManualNames, TheControlTableUsesThePanelsNames)
{
    using namespace zor::boxart;

    std::set<juce::String> sections, words { switchOnText, switchOffText, powerLightText, clipperLightText };
    for (const auto& section : getSections())
        sections.insert (section.title);
    for (const auto& knob : getKnobs())
        words.insert (knob.title);

    const auto names = controlTableNames();
    ASSERT_GE (names.size(), 8) << "no control table found in the manual";

    std::set<juce::String> used, sectionsUsed;

    for (const auto& name : names)
    {
        auto rest = name;

        if (name.contains (": "))
        {
            const auto section = name.upToFirstOccurrenceOf (": ", false, false);
            EXPECT_EQ (sections.count (section), 1u) << "\"" << section << "\" is no section of the panel";
            sectionsUsed.insert (section);
            rest = name.fromFirstOccurrenceOf (": ", false, false);
        }

        juce::StringArray items;
        items.addTokens (rest, ",/", {});
        for (auto item : items)
        {
            item = item.trim();
            EXPECT_EQ (words.count (item), 1u) << "\"" << item << "\" (in \"" << name << "\") is not printed on the panel";
            used.insert (item);
        }
    }

    for (const auto& knob : getKnobs())
        EXPECT_EQ (used.count (knob.title), 1u) << "the manual does not name the knob " << knob.title;
    for (const auto& section : sections)
        EXPECT_EQ (sectionsUsed.count (section), 1u) << "the manual does not name the section " << section;
}
