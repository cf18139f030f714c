// What a closed dialog covered is painted again, with no window manager and no compositor:
// the panel's window is read back from the X server before a dialog opens and after it has
// closed. Needs a display and libX11.

#include "ui/Editor.h"
#include "widgets/PluginDialog.h"
#include "standalone/PluginStandaloneWindow.h"
#include "ui/ZorsToolbar.h"

#include "ToolbarTestSupport.h"

#if ZOR_UI_TESTS_HAVE_X11
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <algorithm>
 #include <set>
 // Xlib's names that JUCE uses too.
 #undef KeyPress
 #undef KeyRelease
 #undef Bool
 #undef Status
 #undef None
 #undef Always
 #undef Success
#endif

namespace
{
#if ZOR_UI_TESTS_HAVE_X11
    bool coveredByAnotherProgram (juce::Component& window);

    /** Set whenever a picture is taken while a window of another program lies over ours (the
        tests share one display): what such a picture shows says nothing about us. */
    bool anotherProgramSeen = false;

    /** The pixels the screen shows where a window lies (0x00RRGGBB), row by row: read from
        the root window, so whatever covers the window is in the picture. */
    struct ScreenPicture
    {
        int width = 0, height = 0;
        std::vector<juce::uint32> pixels;

        static ScreenPicture of (juce::Component& window)
        {
            anotherProgramSeen = anotherProgramSeen || coveredByAnotherProgram (window);
            ScreenPicture picture;
            auto* peer = window.getPeer();
            Display* display = XOpenDisplay (nullptr);

            if (peer == nullptr || display == nullptr)
                return picture;

            const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            XWindowAttributes attributes {};
            int rootX = 0, rootY = 0;
            ::Window child = 0;

            if (XGetWindowAttributes (display, handle, &attributes) != 0
                && XTranslateCoordinates (display, handle, attributes.root, 0, 0, &rootX, &rootY, &child) != 0)
            {
                if (auto* image = XGetImage (display, attributes.root, rootX, rootY, (unsigned) attributes.width,
                                             (unsigned) attributes.height, AllPlanes, ZPixmap))
                {
                    picture.width = attributes.width;
                    picture.height = attributes.height;
                    picture.pixels.resize ((size_t) (picture.width * picture.height));

                    for (int y = 0; y < picture.height; ++y)
                        for (int x = 0; x < picture.width; ++x)
                            picture.pixels[(size_t) (y * picture.width + x)] = (juce::uint32) XGetPixel (image, x, y) & 0xffffffu;

                    XDestroyImage (image);
                }
            }

            XCloseDisplay (display);
            return picture;
        }

        /** Whether anything is drawn (a window not painted yet shows one colour). */
        bool isDrawn() const
        {
            return ! pixels.empty()
                   && std::any_of (pixels.begin(), pixels.end(), [this] (juce::uint32 p) { return p != pixels.front(); });
        }

        /** How many pixels differ from the other's by more than a few levels in a channel. */
        int differencesFrom (const ScreenPicture& other) const
        {
            if (width != other.width || height != other.height)
                return std::numeric_limits<int>::max();

            int count = 0;

            for (size_t i = 0; i < pixels.size(); ++i)
                for (int shift : { 0, 8, 16 })
                    if (std::abs ((int) ((pixels[i] >> shift) & 0xff) - (int) ((other.pixels[i] >> shift) & 0xff)) > 8)
                    {
                        ++count;
                        break;
                    }

            return count;
        }
    };

    /** Whether a window of another program lies over this one (tests share a display). */
    bool coveredByAnotherProgram (juce::Component& window)
    {
        auto* peer = window.getPeer();
        Display* display = XOpenDisplay (nullptr);

        if (peer == nullptr || display == nullptr)
        {
            if (display != nullptr)
                XCloseDisplay (display);
            return false;
        }

        std::set<::Window> ours;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            ours.insert ((::Window) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle());

        const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto area = window.getScreenBounds();
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool covered = false;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            bool above = false;   // children come bottom first

            for (unsigned i = 0; i < count; ++i)
            {
                if (children[i] == own)
                {
                    above = true;
                    continue;
                }

                XWindowAttributes a {};

                if (above && ours.count (children[i]) == 0 && XGetWindowAttributes (display, children[i], &a) != 0
                    && a.map_state == IsViewable && juce::Rectangle<int> (a.x, a.y, a.width, a.height).intersects (area))
                    covered = true;
            }

            XFree (children);
        }

        XCloseDisplay (display);
        return covered;
    }

    /** Waits a few seconds for other programs' windows to leave the panel alone. */
    bool panelIsUncovered (juce::Component& window)
    {
        return zor::test::pumpMessagesUntil ([&window] { return ! coveredByAnotherProgram (window); }, 5000);
    }

    /** The window's picture once it is drawn and two in a row agree (what it shows has settled). */
    ScreenPicture settledPictureOf (juce::Component& window)
    {
        auto last = ScreenPicture::of (window);

        for (int i = 0; i < 100; ++i)
        {
            zor::test::pumpMessagesFor (50);
            auto next = ScreenPicture::of (window);

            if (next.isDrawn() && next.differencesFrom (last) == 0)
                return next;

            last = std::move (next);
        }

        return last;
    }

    /** Pumps until the window shows (nearly) the picture, or a few seconds have gone. */
    ::testing::AssertionResult showsAgain (juce::Component& window, const ScreenPicture& picture)
    {
        int differences = 0;

        if (zor::test::pumpMessagesUntil ([&] { return (differences = ScreenPicture::of (window).differencesFrom (picture)) < 50; },
                                          3000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differences << " pixels still differ from the panel before the dialog";
    }

    /** The window shows its old picture again; a window of another program that came over it
        meanwhile leaves nothing to judge, and the test is skipped saying so. */
   #define EXPECT_SHOWS_AGAIN(window, picture) \
    { \
        const auto shown = showsAgain (window, picture); \
        if (! shown && (anotherProgramSeen || coveredByAnotherProgram (window))) \
            GTEST_SKIP() << "another program's window came over the panel on this shared display"; \
        EXPECT_TRUE (shown); \
    }

    ::testing::AssertionResult isCovered (juce::Component& window, const ScreenPicture& picture)
    {
        if (zor::test::pumpMessagesUntil ([&] { return ScreenPicture::of (window).differencesFrom (picture) > 1000; }, 3000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the dialog never showed over the panel";
    }
#endif

    class ClosedDialogRepaint : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
           #if ! ZOR_UI_TESTS_HAVE_X11
            GTEST_SKIP() << "built without libX11";
           #endif
            if (! zor::test::hasDisplay())
                GTEST_SKIP() << "no display";

            core = zor::test::makeBuildCore();
            ASSERT_TRUE (Editor::areSpriteBoxesAvailable());
            vq::PluginResources::getInstance()->getPreferences()->set (ZorsResources::userScalePercentId, 100, 0, true);
            editor = std::make_unique<Editor> (core.get());
            // Away from where windows open by default: other tests share the display.
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
            editor->setTopLeftPosition (screen.getRight() - editor->getWidth(), screen.getBottom() - editor->getHeight());
            editor->addToDesktop (0);
            editor->setVisible (true);
            zor::test::pumpMessagesFor (400);
        }

        void TearDown() override
        {
            editor.reset();
            core.reset();
        }

        std::unique_ptr<Core> core;
        std::unique_ptr<Editor> editor;
    };
}

#if ZOR_UI_TESTS_HAVE_X11
TEST_F (ClosedDialogRepaint, ExportAlertAndDialogWindowClosedOverThePanelLeaveNothingBehind)
{
    if (! panelIsUncovered (*editor))
        GTEST_SKIP() << "another program's window stays over the panel on this shared display";

    anotherProgramSeen = false;
    const auto before = settledPictureOf (*editor);
    ASSERT_TRUE (before.isDrawn());

    if (anotherProgramSeen)
        GTEST_SKIP() << "another program's window came over the panel on this shared display";

    // The export alert, through the dialogs in use (JUCE's alert windows), closed by its OK.
    vq::UserDialogs::Question question;
    question.title = "Export error";
    question.message = "Unable to write \"/nowhere/state.qvp\": nothing was exported.";
    question.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    question.associated = editor.get();
    bool answered = false;
    auto pending = vq::UserDialogs::get().ask (question, [&answered] (bool) { answered = true; });
    ASSERT_TRUE (isCovered (*editor, before));
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&answered] { return answered; }));
    EXPECT_SHOWS_AGAIN (*editor, before);

    // A framework dialog window, closed by its close button.
    auto content = std::make_unique<juce::Component>();
    content->setSize (420, 320);
    juce::Component::SafePointer<vq::PluginDialog> dialog (
        vq::PluginDialog::showModal ("New version available", 4, content.release(), 5, editor.get(), nullptr));
    ASSERT_TRUE (isCovered (*editor, before));
    dialog->closeButtonPressed();
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&dialog] { return dialog == nullptr; }));
    EXPECT_SHOWS_AGAIN (*editor, before);
}
#endif

#if ZOR_UI_TESTS_HAVE_X11
namespace
{
    ZorsToolbar* findToolbar (juce::Component& parent)
    {
        if (auto* bar = dynamic_cast<ZorsToolbar*> (&parent))
            return bar;

        for (auto* child : parent.getChildren())
            if (auto* bar = findToolbar (*child))
                return bar;

        return nullptr;
    }
}

TEST (ClosedDialogRepaintStandalone, AudioSettingsClosedOverThePanelLeavesNothingBehind)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    zor::test::useBuildSharedData();
    zor::test::useBuildBoxes();
    ASSERT_TRUE (Editor::areSpriteBoxesAvailable());
    Core::setEditorContentFactory (&Editor::createContentFor);
    zor::test::ScriptedDialogs dialogs;

    {
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::black);
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        window.setTopLeftPosition (screen.getRight() - window.getWidth(), screen.getBottom() - window.getHeight());
        window.setVisible (true);
        auto* bar = findToolbar (window);
        ASSERT_NE (bar, nullptr);

        if (! panelIsUncovered (window))
            GTEST_SKIP() << "another program's window stays over the panel on this shared display";

        anotherProgramSeen = false;
        const auto before = settledPictureOf (window);
        ASSERT_TRUE (before.isDrawn());

        if (anotherProgramSeen)
            GTEST_SKIP() << "another program's window came over the panel on this shared display";

        // The main menu's "Audio settings", chosen.
        dynamic_cast<juce::Button*> (bar->findChild ("burger menu"))->onClick();
        auto* item = zor::test::findMenuItem (dialogs.menus.back(), "Audio settings");
        ASSERT_NE (item, nullptr);
        ASSERT_TRUE (dialogs.answerMenu (item->itemID));

        juce::Component::SafePointer<juce::DialogWindow> settings (
            dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()));
        ASSERT_NE (settings.getComponent(), nullptr) << "the audio settings never opened";
        EXPECT_EQ (settings->getName(), "Audio Settings");
        ASSERT_TRUE (isCovered (window, before));

        settings->closeButtonPressed();
        ASSERT_TRUE (zor::test::pumpMessagesUntil ([&settings] { return settings == nullptr; }));
        EXPECT_SHOWS_AGAIN (window, before);

        // Open when the window goes, it goes first (its selector uses the window's devices).
        ASSERT_TRUE (dialogs.numOpen() == 0);
        dynamic_cast<juce::Button*> (bar->findChild ("burger menu"))->onClick();
        ASSERT_TRUE (dialogs.answerMenu (item->itemID));
        settings = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (settings.getComponent(), nullptr);
    }

    zor::test::pumpMessagesFor (100);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    Core::setEditorContentFactory (nullptr);
}
#endif
