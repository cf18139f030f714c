#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** The answer of one new-version request ("chve"). */
    struct NewVersionReply
    {
        /** A newer version exists. */
        bool isNew = false;

        /** Its version text. */
        juce::String version;

        /** Where to get it; empty unless the service sent an http(s) address on its own host. */
        juce::URL downloadUrl;

        /** The change log, fetched from the reply's change-log address; empty when there is
            none or it could not be read. */
        juce::String changelogText;
    };
}
