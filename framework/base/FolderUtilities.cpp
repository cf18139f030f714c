#include "framework/base/FolderUtilities.h"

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
            return juce::File (juce::CharPointer_UTF8 (found->pw_dir));

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}
