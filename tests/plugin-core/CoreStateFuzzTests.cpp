// A generated table of random and mutated state blocks, fed to the core the way a host and
// the standalone window hand them over. No block may crash the core, and a refused block must
// leave its state exactly as it was.

#include <gtest/gtest.h>

#include "CoreTestProduct.h"
#include "support/TestSupport.h"

#include <vector>

using namespace zor::test;

namespace
{
    juce::String describeState (vq::PluginCore& core)
    {
        std::unique_ptr<juce::XmlElement> state (core.createStateXml (vq::PluginSetup::hostState));
        return state->toString() + "|" + juce::String (core.undoHistory.getNumSnapshots())
             + "|" + juce::String (core.undoHistory.index);
    }

    /** Mutations of a valid block, in the ways damaged files and sessions go wrong. */
    juce::MemoryBlock mutate (const juce::MemoryBlock& base, juce::Random& random)
    {
        juce::MemoryBlock block (base);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        const int size = (int) block.getSize();

        switch (random.nextInt (9))
        {
            case 0: // flip a few bits
                for (int i = random.nextInt (8) + 1; --i >= 0;)
                    bytes[random.nextInt (size)] ^= (juce::uint8) (1 << random.nextInt (8));
                break;

            case 1: // overwrite bytes with random values
                for (int i = random.nextInt (16) + 1; --i >= 0;)
                    bytes[random.nextInt (size)] = (juce::uint8) random.nextInt (256);
                break;

            case 2: // truncate
                block.setSize ((size_t) random.nextInt (size));
                break;

            case 3: // trailing junk
                for (int i = random.nextInt (64) + 1; --i >= 0;)
                {
                    const auto byte = static_cast<const juce::uint8*> (base.getData())[random.nextInt (size)];
                    block.append (&byte, 1);
                }
                break;

            case 4: // a wrong declared length
            {
                const juce::uint32 lengths[] = { 0u, 1u, (juce::uint32) size, (juce::uint32) size - 10u, 0x7fffffffu, 0xffffffffu,
                                                 (juce::uint32) random.nextInt() };
                const auto length = juce::ByteOrder::swapIfBigEndian (lengths[random.nextInt (7)]);
                std::memcpy (bytes + 4, &length, 4);
                break;
            }

            case 5: // XML punctuation in random places
            {
                const char punctuation[] = "<>&\"'/=?!;#x\xc3\xff";
                for (int i = random.nextInt (6) + 1; --i >= 0;)
                    bytes[8 + random.nextInt (size - 8)] = (juce::uint8) punctuation[random.nextInt ((int) sizeof (punctuation) - 1)];
                break;
            }

            case 6: // a range removed from the middle (the length field left as it was)
            {
                const int from = 8 + random.nextInt (size - 8);
                const int count = random.nextInt (size - from) + 1;
                block.removeSection ((size_t) from, (size_t) count);
                break;
            }

            case 7: // a piece repeated
            {
                const int from = 8 + random.nextInt (size - 8);
                const int count = juce::jmin (size - from, random.nextInt (40) + 1);
                const juce::MemoryBlock piece (bytes + from, (size_t) count);
                block.insert (piece.getData(), piece.getSize(), (size_t) (8 + random.nextInt (size - 8)));
                break;
            }

            default: // random bytes behind a valid header
            {
                const int length = random.nextInt (300);
                block.setSize (8 + (size_t) length);
                bytes = static_cast<juce::uint8*> (block.getData());
                for (int i = 8; i < 8 + length; ++i)
                    bytes[i] = (juce::uint8) random.nextInt (256);
                const auto declared = juce::ByteOrder::swapIfBigEndian ((juce::uint32) random.nextInt (length + 2));
                std::memcpy (bytes + 4, &declared, 4);
                break;
            }
        }

        return block;
    }

    juce::MemoryBlock randomBlock (juce::Random& random)
    {
        juce::MemoryBlock block ((size_t) random.nextInt (64));
        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);
        return block;
    }

    std::vector<juce::MemoryBlock> makeTable (const juce::MemoryBlock& hostBlock, const juce::MemoryBlock& presetBlock)
    {
        juce::Random random (0x5eed);
        std::vector<juce::MemoryBlock> table;

        for (int i = 0; i < 200; ++i)
            table.push_back (randomBlock (random));

        for (int i = 0; i < 4000; ++i)
            table.push_back (mutate (i % 2 == 0 ? hostBlock : presetBlock, random));

        return table;
    }
}

TEST (PluginCoreStateFuzz, DamagedBlocksNeverCrashAndRefusalsChangeNothing)
{
    HostedCore donor;
    donor.core->setParameterNormalisedValue ("in_level", 0.7f, false);
    const auto name = juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9s\xc3\xa9t \"1\" <&>"));
    donor.core->setPresetSource (juce::CharPointer_UTF8 ("B\xc3\xa4nk"), name, "17", false);
    juce::MemoryBlock hostBlock, presetBlock;
    donor.core->getStateInformation (hostBlock);
    donor.core->saveStateToMemoryBlock (presetBlock, vq::PluginSetup::presetContent);

    const auto table = makeTable (hostBlock, presetBlock);

    HostedCore direct;      // told through setStateFromMemory, to see each verdict
    HostedCore hosted;      // told through the host interface, as a session restore does
    int refused = 0;

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& block = table[i];
        const auto before = describeState (*direct.core);
        const auto hostedBefore = describeState (*hosted.core);

        const auto result = direct.core->setStateFromMemory (block.getData(), (int) block.getSize(), vq::PluginSetup::hostState);
        hosted.processor->setStateInformation (block.getData(), (int) block.getSize());

        if (result.failed())
        {
            ++refused;
            EXPECT_FALSE (result.getErrorMessage().isEmpty()) << "case " << i;
            ASSERT_EQ (describeState (*direct.core), before) << "case " << i << ": " << result.getErrorMessage();
            ASSERT_EQ (describeState (*hosted.core), hostedBefore) << "case " << i;
        }
    }

    // Most damage is refused; the rest loaded something the setup accepts.
    EXPECT_GT (refused, (int) table.size() / 2);

    // The cores still work afterwards.
    EXPECT_TRUE (direct.core->setStateFromMemory (hostBlock.getData(), (int) hostBlock.getSize(), vq::PluginSetup::hostState).wasOk());
    EXPECT_EQ (direct.core->getSetup()->getSourcePresetName(), name);
}
