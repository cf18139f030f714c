#include "framework/assets/ArchiveKey.h"

#include "ZorBuildConfig.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace vq
{
    std::array<std::uint8_t, 16> getArchiveKey()
    {
        // The setting is a text of any length; its MD5 digest gives exactly the 16 bytes the
        // cipher expects.
        const char* setting = zor::buildconfig::archiveKey;
        const juce::MD5 digest (setting, std::strlen (setting));
        const auto bytes = digest.getRawChecksumData();

        std::array<std::uint8_t, 16> key {};
        std::memcpy (key.data(), bytes.getData(), key.size());
        return key;
    }
}
