/*
 * Turns the table of boxes compiled into the program into registered descriptors, and builds boxes
 * and sprite looks from them on demand. Static initialisation registers one descriptor per table
 * row, so a row's index also finds its descriptor and its slot in the store. A lookup goes from id
 * to index, then to a box opened under a once flag, and then to a look built on that box. The
 * boxes may be asked for from several threads, but the look maps have no lock and belong to the
 * message thread.
 */
#include "ui/PanelBoxFiles.h"

#include "ui/PanelBoxes.h"

#include "BoxFileDescriptors.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace
{
    // A static inside a function is constructed on first call, so the list already exists when
    // registration runs during static initialisation, whichever source file registers first.
    std::vector<const vq::box::BoxFileDescriptor*>& registry()
    {
        static std::vector<const vq::box::BoxFileDescriptor*> list;
        return list;
    }

    // Each descriptor is held through its own pointer, so the addresses handed out stay valid when
    // the vector grows and moves its elements.
    std::vector<std::unique_ptr<vq::box::BoxFileDescriptor>>& owners()
    {
        static std::vector<std::unique_ptr<vq::box::BoxFileDescriptor>> list;
        return list;
    }

    using Registered = std::array<const vq::box::BoxFileDescriptor*, zor::boxdata::numBoxes>;

    Registered registerAll()
    {
        Registered registered {};

        for (int i = 0; i < zor::boxdata::numBoxes; ++i)
        {
            // Row i fills entry i; the lookups below depend on this match, because they use one
            // index for the table, the descriptors and the slots.
            const auto& d = zor::boxdata::boxes[i].descriptor;
            registered[(size_t) i] = registerBoxFileDescriptor (d.relativePath, d.size, d.md5);
        }

        return registered;
    }

    /** Registered while the program starts, in the panel's order. */
    const Registered registeredDescriptors = registerAll();

    // An exact comparison, so the empty id is an ordinary key that finds its row; -1 means that no
    // row matches.
    int indexOf (const juce::String& id)
    {
        for (int i = 0; i < zor::boxdata::numBoxes; ++i)
            if (id == zor::boxdata::boxes[i].id)
                return i;

        return -1;
    }

    /** A box of the panel's own, opened once. */
    struct BoxSlot
    {
        std::once_flag once;
        std::unique_ptr<vq::box::Box> box;
    };

    /** The process's boxes and looks. They go when JUCE shuts down, before the program's static
        objects (JUCE's leak counters among them), with their preload threads; every panel has
        gone by then. */
    struct Store : private juce::DeletedAtShutdown
    {
        // The looks were built on references to boxes in the slots, so they are cleared here,
        // before the slots are destroyed as members.
        ~Store() override
        {
            knobLooks.clear();
            switchLooks.clear();
            instance = nullptr;
        }

        static Store& get()
        {
            // The lock covers only the creation of the store. What callers do with the returned
            // object needs its own protection: the once flags for the slots, a single thread for
            // the maps.
            static std::mutex creation;
            const std::lock_guard<std::mutex> lock (creation);

            if (instance == nullptr)
                instance = new Store();

            return *instance;
        }

        std::array<BoxSlot, zor::boxdata::numBoxes> slots;
        std::map<juce::String, std::unique_ptr<vq::box::KnobLaF>> knobLooks;
        std::map<juce::String, std::unique_ptr<vq::box::SwitchLaF>> switchLooks;

        static inline Store* instance = nullptr;
    };
}

const std::vector<const vq::box::BoxFileDescriptor*>& boxFileDescriptors()
{
    return registry();
}

const vq::box::BoxFileDescriptor* registerBoxFileDescriptor (const char* relativePath, std::int32_t size, const char* md5)
{
    owners().push_back (std::make_unique<vq::box::BoxFileDescriptor> (vq::box::BoxFileDescriptor { relativePath, size, md5 }));
    registry().push_back (owners().back().get());
    return owners().back().get();
}

const std::vector<juce::String>& PanelBoxFiles::getIds()
{
    static const std::vector<juce::String> ids = []
    {
        std::vector<juce::String> list;

        for (const auto& box : zor::boxdata::boxes)
            list.emplace_back (box.id);

        return list;
    }();
    return ids;
}

const vq::box::BoxFileDescriptor* PanelBoxFiles::getDescriptor (const juce::String& id)
{
    const int index = indexOf (id);
    return index >= 0 ? registeredDescriptors[(size_t) index] : nullptr;
}

vq::box::Box* PanelBoxFiles::getBox (const juce::String& id)
{
    // The note tape and the label typefaces are shared with the panel base.
    if (id == "fonts")
        return PanelBoxes::getFontsBox();

    if (id == "scribble")
        return PanelBoxes::getScribbleBox();

    const int index = indexOf (id);

    if (index < 0)
        return nullptr;

    auto& slot = Store::get().slots[(size_t) index];

    // Concurrent first callers for one box wait until it is built and then see the same object,
    // while other boxes, having their own flags, are not held up.
    std::call_once (slot.once, [&slot, index]
    {
        const auto* descriptor = registeredDescriptors[(size_t) index];
        const auto file = vq::box::getBoxFile (descriptor);
        const bool valid = vq::box::isBoxFileValid (descriptor);
        // A failed check still fills the slot, with a box on no file, so a known id yields an
        // object and the file is not tried again in this process.
        slot.box = std::make_unique<vq::box::Box> (valid ? file : juce::File());
    });

    return slot.box.get();
}

namespace
{
    // Gives the look getters something to refer to for an unknown id. The fallback is static
    // because a look may keep the reference.
    const vq::box::Box& boxOrEmpty (const juce::String& id)
    {
        if (auto* box = PanelBoxFiles::getBox (id))
            return *box;

        jassertfalse; // not a box of the panel
        static const vq::box::Box none { juce::File() };
        return none;
    }
}

vq::box::KnobLaF& PanelBoxFiles::getKnobLookAndFeel (const juce::String& id)
{
    const auto& box = boxOrEmpty (id);
    // Indexing inserts a null entry for a new id, which the test below fills. Map entries do not
    // move, so looks returned earlier stay valid as others are added.
    auto& look = Store::get().knobLooks[id];

    if (look == nullptr)
    {
        look = std::make_unique<vq::box::KnobLaF> (box, vq::box::Box::preloadAfterFirstFrame, -1);
    }

    return *look;
}

vq::box::SwitchLaF& PanelBoxFiles::getSwitchLookAndFeel (const juce::String& id)
{
    const auto& box = boxOrEmpty (id);
    auto& look = Store::get().switchLooks[id];

    if (look == nullptr)
    {
        look = std::make_unique<vq::box::SwitchLaF> (box, 2, -1);
    }

    return *look;
}
