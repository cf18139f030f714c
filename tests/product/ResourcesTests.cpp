// The product's resources: preferences of the family and the product, the meter-calibration
// carer and oversampling actuator on the model, and a missing skin archive.

#include "dsp/TPublicEffect.h"
#include "framework/model/PluginCatalog.h"
#include "framework/model/PreferencesSet.h"
#include "framework/model/TPublicEffectDiscretePreferenceActuator.h"
#include "product/Resources.h"
#include "product/Setup.h"

#include "ProductTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A model that records the last plain value set at each index. */
    class RecordingModel : public TEffect
    {
    public:
        void reset() override {}
        float setNormalisedParameter (int, int, float x) override { return x; }
        // Calls with queryOnly set only ask for a value and leave no trace. The range check keeps
        // the writes inside the 32 entries. The 0 returned means nothing; tests read the arrays.
        float setParameter (int index, int queryOnly, float plain) override
        {
            if (queryOnly == 0 && index >= 0 && index < 32)
            {
                values[index] = plain;
                ++calls[index];
            }
            return 0.0f;
        }
        void process (SampleBlock*, SampleBlock*, int) override {}

        float values[32] {};
        // Counts each set, also one that repeats the old value, which the values array could not
        // show.
        int calls[32] {};
    };

    // The resources read this file when they are created, so a test has to write or delete it
    // before that.
    juce::File preferencesFile()
    {
        return vq::PluginResources::Settings().getUserDataFolder().getChildFile ("preferences.xml");
    }
}

TEST (ProductResources, FreshPreferencesHoldTheDefaultsOfAllLevels)
{
    // Without the file each preference falls back to its default, whichever level of the program
    // declares it.
    preferencesFile().deleteFile();
    zor::test::ScopedProductResources resources;
    ASSERT_NE (resources.get(), nullptr) << vq::PluginResources::getInitialisationError();
    auto& prefs = resources.preferences();

    EXPECT_EQ (prefs.get (ZorsResources::showScribblesId), juce::var (true));
    EXPECT_EQ ((int) prefs.get (ZorsResources::userScalePercentId), 100);
    EXPECT_EQ (prefs.get (ZorsResources::importExportDirectoryId).toString(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName());
    // Oversampling is stored as the number 0 or 1 and not as a boolean. The calibration of 986000
    // stands for -14 dB, as (986000 - 1000000) / 1000.
    EXPECT_EQ ((int) prefs.get (Resources::oversamplingEnabledId), 0);
    EXPECT_EQ ((int) prefs.get (Resources::meterCalibrationId), 986000);

    // The framework's settings as the product changes them.
    EXPECT_EQ (resources.get()->getSettings().fixedPresetSlotsPerBank, 0);
    EXPECT_TRUE (resources.get()->getSettings().restoreUserPresetDatabase);
    EXPECT_NE (resources.get()->getCatalog(), nullptr);
    EXPECT_TRUE (resources.get()->getCatalog()->hasEffect ("WQ_ZOR_TVX"));
    EXPECT_NE (resources.get()->getTooltipWindow(), nullptr);
}

TEST (ProductResources, StoredValuesOfEveryLevelAreTakenOver)
{
    const auto file = preferencesFile();
    file.getParentDirectory().createDirectory();
    // The file shows the three ways values are stored: a bare "false", bare numbers, and text
    // inside its own quotes. The quotes are escaped for XML and come off on reading, so the
    // directory is /tmp/exports without them.
    file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="showScribbles" val="false"/>
  <VALUE name="userScalePercent" val="150"/>
  <VALUE name="importExportDirectory" val="&quot;/tmp/exports&quot;"/>
  <VALUE name="oversamplingEnabled" val="1"/>
  <VALUE name="meterCalibration" val="990500"/>
</PROPERTIES>
)");

    {
        zor::test::ScopedProductResources resources;
        ASSERT_NE (resources.get(), nullptr) << vq::PluginResources::getInitialisationError();
        auto& prefs = resources.preferences();
        EXPECT_FALSE ((bool) prefs.get (ZorsResources::showScribblesId));
        EXPECT_EQ ((int) prefs.get (ZorsResources::userScalePercentId), 150);
        EXPECT_EQ (prefs.get (ZorsResources::importExportDirectoryId).toString(), "/tmp/exports");
        EXPECT_EQ ((int) prefs.get (Resources::oversamplingEnabledId), 1);
        EXPECT_EQ ((int) prefs.get (Resources::meterCalibrationId), 990500);
    }

    // Deleted only after the block has ended the resources, so nothing they might still write can
    // bring these values back for the next test.
    file.deleteFile();
}

TEST (ProductResources, MeterCalibrationIsStoredInThousandthsWithAnOffset)
{
    // The stored number is 1000000 plus the decibels times 1000, rounded. -7.3333 dB gives
    // -7333.3, so 992667. The ties show the rounding: -0.5 goes to 0 and -1.5 to -2, so 999998.
    const std::pair<float, int> cases[] = {
        { -14.0f, 986000 }, { 0.0f, 1000000 }, { -24.0f, 976000 }, { -0.0005f, 1000000 },  // tie goes to even
        { -0.0015f, 999998 }, { -7.3333f, 992667 },
    };

    for (const auto& [db, stored] : cases)
    {
        EXPECT_EQ (MeterCalibrationCarer::toPreferenceValue (db), stored) << db;
        // Rounding loses at most half a thousandth: -0.0005 dB is stored as 1000000 and comes back
        // as 0. The tolerance is a hair above that.
        EXPECT_NEAR (MeterCalibrationCarer::toDecibels (stored), db, 0.00051f);  // to the thousandth
    }
}

TEST (ProductResources, PreferencesDriveTheirModelParameters)
{
    zor::test::ScopedProductResources resources;
    ASSERT_NE (resources.get(), nullptr);
    auto& prefs = resources.preferences();

    auto* model = new RecordingModel();
    TPublicEffect adapter (model);

    // Each object ties one preference to one parameter index of the model, 25 for the calibration
    // and 24 for oversampling. The calibration carer converts the stored number to decibels; the
    // other passes its number on as it is. Both are declared after the adapter and the resources
    // they use, so they go first.
    MeterCalibrationCarer calibration (prefs, Resources::meterCalibrationId, &adapter, 25);
    TPublicEffectDiscretePreferenceActuator oversampling (prefs, Resources::oversamplingEnabledId, &adapter, 24);
    // A refresh pushes the current preference at once, so the model can be checked without running
    // the message loop.
    calibration.refresh();
    oversampling.refresh();
    EXPECT_FLOAT_EQ (model->values[25], -14.0f);
    EXPECT_FLOAT_EQ (model->values[24], 0.0f);

    prefs.set (Resources::meterCalibrationId, MeterCalibrationCarer::toPreferenceValue (-3.5f), 0, true);
    prefs.set (Resources::oversamplingEnabledId, 1, 0, true);
    // Changes reach the model through the message loop, so the test runs it until both have
    // arrived, for two seconds at most. Comparing floats exactly works here, as -3.5 and 1 have
    // exact representations. If one is missing, the checks below tell which.
    zor::test::pumpMessagesUntil ([&] { return model->values[24] == 1.0f && model->values[25] == -3.5f; }, 2000);
    EXPECT_FLOAT_EQ (model->values[25], -3.5f);
    EXPECT_FLOAT_EQ (model->values[24], 1.0f);

    // Other preferences do not reach either parameter.
    const int before = model->calls[24] + model->calls[25];
    prefs.set (ZorsResources::userScalePercentId, 125, 0, true);
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a wrong delivery would show.
    zor::test::pumpMessagesFor (50);
    // The counts are compared and not the values, since a needless set of the same value would
    // otherwise pass unseen.
    EXPECT_EQ (model->calls[24] + model->calls[25], before);

    // Back to the defaults, so later tests that read the same preferences file do not start with
    // oversampling on or another calibration.
    prefs.set (Resources::meterCalibrationId, 986000, 0, false);
    prefs.set (Resources::oversamplingEnabledId, 0, 0, false);
}

TEST (ProductResources, MissingSkinArchiveFailsWithItsPath)
{
    zor::test::TempFolder shared;
    // Only the installation record is copied, so the archive is the one thing to fail on. The
    // helper also points the environment at the build's folder, so the setenv below has to come
    // after it.
    zor::test::useBuildSharedData().getChildFile ("installation-info.xml")
        .copyFileTo (shared.getChildFile ("installation-info.xml"));
    setenv (vq::PluginResources::sharedDataEnvironmentVariable, shared.getFile().getFullPathName().toRawUTF8(), 1);

    // The error text is kept for the whole process. It is cleared so that the message checked
    // below must come from this attempt.
    vq::PluginResources::getInitialisationError() = {};
    std::unique_ptr<vq::PluginResources> resources (createPluginResources());

    EXPECT_EQ (resources, nullptr);
    // A failed creation must not leave a half-made instance behind for others to find.
    EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
    EXPECT_EQ (vq::PluginResources::getInitialisationError(),
               "unable to load: " + shared.getChildFile ("box_main.bin").getFullPathName());

    // The environment and the error text outlive this test, so both are put right for the tests
    // that run after it.
    zor::test::useBuildSharedData();
    vq::PluginResources::getInitialisationError() = {};
}
