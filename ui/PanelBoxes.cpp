/*
 * Opens the two shared boxes by looking their ids up in the compiled box table and checking the
 * file before use. Each getter keeps its box in a function static, so the first call opens it and
 * later calls return the same pointer.
 */
#include "ui/PanelBoxes.h"

#include "BoxFileDescriptors.h"

#include <memory>

namespace
{
    const vq::box::BoxFileDescriptor* descriptorOf (const char* id)
    {
        for (const auto& box : zor::boxdata::boxes)
            if (juce::String (box.id) == id)
                return &box.descriptor;
        return nullptr;
    }

    /** The box of that descriptor when its file is valid, else a box on no file (empty). */
    std::unique_ptr<vq::box::Box> openChecked (const char* id)
    {
        const auto* descriptor = descriptorOf (id);
        // The null test comes first, so an id missing from the table ends in an empty box and is
        // never passed to the file check.
        const bool valid = descriptor != nullptr && vq::box::isBoxFileValid (descriptor);
        return std::make_unique<vq::box::Box> (valid ? vq::box::getBoxFile (descriptor) : juce::File());
    }
}

vq::box::Box* PanelBoxes::getFontsBox()
{
    static const std::unique_ptr<vq::box::Box> box = openChecked ("fonts");
    return box.get();
}

vq::box::Box* PanelBoxes::getScribbleBox()
{
    static const std::unique_ptr<vq::box::Box> box = openChecked ("scribble");
    return box.get();
}
