#include "framework/StandalonePaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vq
{
    juce::File getStandaloneUserDataFolder()
    {
        juce::File base;

        if (const char* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        {
            base = juce::File (xdg);
        }
        else
        {
            const auto* pw = getpwuid (getuid());
            const juce::File home (pw != nullptr && pw->pw_dir != nullptr ? juce::String (pw->pw_dir)
                                                                           : juce::String ("/tmp"));
            base = home.getChildFile (".local/share");
        }

        return base.getChildFile ("Quenvale").getChildFile ("Zor TVX");
    }
}
