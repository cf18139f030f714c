// "standalone.xml": the window's keys as the standalone window reads them.
#include "FuzzSupport.h"
#include "framework/base/TextUtilities.h"
#include "standalone/PluginStandaloneWindow.h"
#include "product/Core.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    const auto file = zor::fuzz::writeScratchFile ("standalone.xml", data, size);

    vq::SettingsFile settings (file);
    settings.readXmlValue ("audioSetup");

    juce::int64 x = 0;
    vq::parseBoundedInt (settings.getValue ("windowX"), -vq::PluginStandaloneWindow::maxWindowCoordinate,
                         vq::PluginStandaloneWindow::maxWindowCoordinate, x);

    juce::MemoryBlock state;
    const auto text = settings.getValue ("filterState");

    if (text.isNotEmpty() && vq::PluginStandaloneWindow::decodeSavedState (text, state).isEmpty() && state.getSize() > 0)
        zor::fuzz::core().setStateInformation (state.getData(), (int) state.getSize());

    settings.setNeedsToBeSaved (false);
    return 0;
}
