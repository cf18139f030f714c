// "preferences.xml", opened and loaded as start-up does, with the product's preferences.
#include "FuzzSupport.h"
#include "framework/model/PreferencesSet.h"
#include "product/Resources.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    const auto file = zor::fuzz::writeScratchFile ("preferences.xml", data, size);

    vq::PreferencesSet set;
    set.addPreference (Resources::meterCalibrationId, "meterCalibration", 986000, false);
    set.addPreference (1, "oversamplingEnabled", 0, false);
    set.addPreference (3, "lastDialogDirectory", "", false);
    set.open (&file);
    set.load();
    MeterCalibrationCarer::toDecibels (set.getInt (Resources::meterCalibrationId));
    set.open (nullptr);

    // Whatever was set aside goes, so that the folder stays small.
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "preferences.damaged-*"))
        f.deleteFile();

    return 0;
}
