#include "framework/base/FolderUtilities.h"
#include "framework/base/TextUtilities.h"

#include <iostream>

#include <juce_gui_basics/juce_gui_basics.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vq
{
    namespace
    {
        bool isWritableFolder (const juce::File& folder)
        {
            return folder.isDirectory() && folder.hasWriteAccess();
        }
    }

    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName)
    {
        return ensureWritableFolder (folder, productName, [] (const juce::String& title, const juce::String& message)
        {
            return juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message);
        });
    }

    bool ensureWritableFolder (const juce::File& folder, const juce::String& productName,
                               const std::function<bool (const juce::String&, const juce::String&)>& askToReplaceFile)
    {
        if (isWritableFolder (folder))
            return true;

        if (folder.existsAsFile())
        {
            const auto title = productName.isEmpty() ? juce::String ("Warning!") : productName + " alert!";
            const auto message = "The following path must be a folder, but it appears to be a file instead:\n"
                               + folder.getFullPathName()
                               + "\nDelete the file and create the folder in its place?";

            if (askToReplaceFile == nullptr || ! askToReplaceFile (title, message))
                return false;

            folder.deleteFile();
        }

        if (! folder.exists())
            folder.createDirectory();

        return isWritableFolder (folder);
    }

    juce::File getRealHomeFolder()
    {
        long size = sysconf (_SC_GETPW_R_SIZE_MAX);
        if (size <= 0)
            size = 16384;

        std::vector<char> buffer ((size_t) size);
        passwd record {};
        passwd* found = nullptr;

        if (getpwuid_r (getuid(), &record, buffer.data(), buffer.size(), &found) == 0
            && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
            return juce::File (textFromOutsideUtf8 (found->pw_dir));

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File setAsideRefusedFile (const juce::File& file, const juce::String& reason)
    {
        if (! file.existsAsFile())
            return {};

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        const auto stem = file.getFileNameWithoutExtension() + ".damaged-" + stamp;
        auto target = file.getSiblingFile (stem + file.getFileExtension());

        for (int n = 2; target.exists() && n < 1000; ++n)
            target = file.getSiblingFile (stem + "-" + juce::String (n) + file.getFileExtension());

        const bool moved = ! target.exists() && file.moveFileTo (target);

        std::cerr << "\"" << file.getFullPathName() << "\" could not be read (" << reason << "); "
                  << (moved ? "it was set aside as \"" + target.getFileName() + "\" and defaults are used"
                            : juce::String ("it could not be set aside; defaults are used"))
                  << std::endl;

        return moved ? target : juce::File();
    }
}
