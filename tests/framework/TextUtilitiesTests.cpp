// Base64, number and byte-size texts, block ordering and separated lists.

#include "framework/base/SeparatedStringList.h"
#include "framework/base/TextUtilities.h"

#include <gtest/gtest.h>

namespace
{
    // Takes ints, so byte values such as 0x80 can be listed without a cast, and narrows them one
    // at a time.
    juce::MemoryBlock blockOf (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (int b : bytes)
        {
            const auto byte = (juce::uint8) b;
            block.append (&byte, 1);
        }
        return block;
    }

    // The terminating zero is not part of the block, so an empty text gives an empty block.
    juce::MemoryBlock blockOf (const char* text) { return { text, std::strlen (text) }; }
}

TEST (Base64, EncodesAndDecodesPublishedVectors)
{
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };

    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ (vq::base64Encode (blockOf (plain)), juce::String (encoded));
        EXPECT_EQ (vq::base64Decode (juce::String (encoded)), blockOf (plain)) << encoded;
    }
}

TEST (Base64, RoundTripsBinaryBlocksAndAgreesWithJuce)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (42);

    // Steps of 7 run through the three possible remainders of a division by 3, so blocks with no,
    // one and two padding characters all occur. Size 0 is included.
    for (int size = 0; size < 300; size += 7)
    {
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());

        const auto text = vq::base64Encode (block);
        EXPECT_EQ (text, juce::Base64::toBase64 (block.getData(), block.getSize())) << size;
        // Some encoders wrap long lines; here the text has to stay on one line.
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));
        EXPECT_EQ (vq::base64Decode (text), block) << size;
    }
}

TEST (Base64, LargeBlocksTakeLinearTime)
{
    // Preset contents of some megabytes travel inline in bank files.
    juce::MemoryBlock block ((size_t) 3 << 20);
    juce::Random (7).fillBitsRandomly (block.getData(), block.getSize());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto text = vq::base64Encode (block);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // Three bytes become four characters, with a last partial group rounded up: 3145728 bytes give
    // 4194304 characters.
    EXPECT_EQ (text.length(), (int) ((block.getSize() + 2) / 3 * 4));
    EXPECT_EQ (vq::base64Decode (text), block);
    // The limit is generous so that a slow machine passes, while copying the whole text for each
    // added character would be expected to exceed it.
    EXPECT_LT (elapsed, 10000.0);
}

TEST (Base64, DecodeEmptiesTheDestinationAndStopsAtPadding)
{
    // Starts with more bytes than the decoded result has, so leftovers from an earlier use would
    // show.
    juce::MemoryBlock destination = blockOf ({ 1, 2, 3, 4, 5 });
    // Decoding ends at the first padding sign: "Zm8=" gives "fo", and the valid group behind it is
    // ignored.
    vq::base64Decode (destination, "Zm8=Zm9v");
    EXPECT_EQ (destination, blockOf ("fo"));

    vq::base64Decode (destination, "");
    EXPECT_EQ (destination.getSize(), 0u);

    // Unpadded tails: 2 characters give 1 byte, 3 give 2, a lone character gives none.
    EXPECT_EQ (vq::base64Decode (juce::String ("Zg")), blockOf ("f"));
    EXPECT_EQ (vq::base64Decode (juce::String ("Zm8")), blockOf ("fo"));
    // The fifth character carries just 6 bits, too few for a byte, so it adds nothing to "foo".
    EXPECT_EQ (vq::base64Decode (juce::String ("Zm9vY")), blockOf ("foo"));

    // Foreign characters are not rejected; they only change the bytes.
    EXPECT_EQ (vq::base64Decode (juce::String ("Z!9v")).getSize(), 3u);
}

TEST (NumberText, FormatsValuesForDisplays)
{
    // The flags allow the k and m units, and plus and minus are the texts put in front of the
    // number. The normal text shows about three significant digits, the short one about two.
    struct Case { bool kilo, milli; const char* plus; const char* minus; float value; const char* text; const char* shortText; };
    // A unit is used when its flag is set and the value calls for it: 12345 becomes 12.3 k with
    // kilo and stays 12345 without, while 500 and 1.5 get no unit even with both flags set. Zero
    // takes the plus text, and negative zero is shown without a minus.
    const Case cases[] = {
        { true, false, "", "-", -1234.5f, "-1.23 k", "-1.2 k" },
        { true, false, "", "-", 1234.5f, "1.23 k", "1.2 k" },
        { true, false, "", "-", 12345.0f, "12.3 k", "12 k" },
        { false, false, "", "-", 12345.0f, "12345", "12345" },
        { false, true, "", "", 0.005f, "5.00 m", "5.0 m" },
        { false, true, "", "", 0.0012f, "1.20 m", "1.2 m" },
        { false, true, "", "", 0.05f, "50.0 m", "50 m" },
        { false, true, "", "", 0.25f, "250 m", "250 m" },
        { false, false, "", "", 0.5f, "0.500", "0.50" },
        { false, false, "+", "-", 5.0f, "+5.00", "+5.0" },
        { false, false, "+", "-", -50.0f, "-50.0", "-50" },
        { true, true, "", "", 500.0f, "500", "500" },
        { true, true, "", "", 1.5f, "1.50", "1.5" },
        { true, true, "+", "-", 0.0f, "+0.0", "+0.0" },
        { false, false, "", "-", -0.0f, "0.0", "0.0" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (vq::valueToText (c.kilo, c.milli, c.plus, c.minus, c.value), juce::String (c.text)) << c.value;
        EXPECT_EQ (vq::valueToShortText (c.kilo, c.milli, c.plus, c.minus, c.value), juce::String (c.shortText)) << c.value;
    }
}

TEST (NumberText, ByteSizesUseBinaryUnits)
{
    // The unit is chosen before rounding, so 1048575 bytes, just under 1024 k, appear as 1024.00 k
    // and not as 1.00 M. Sizes without a unit keep the trailing space. T is the largest unit, so 2
    // to the power of 50 gives 1024.00 T.
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0.00 " }, { 1023, "1023.00 " }, { 1024, "1.00 k" }, { 1536, "1.50 k" },
        { 1048575, "1024.00 k" }, { 1048576, "1.00 M" }, { (juce::int64) 3 << 30, "3.00 G" },
        { (juce::int64) 1 << 40, "1.00 T" }, { (juce::int64) 1 << 50, "1024.00 T" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (vq::byteSizeToText (bytes), juce::String (text)) << bytes;
}

TEST (OutsideNumbers, ReadOnlyWholeFiniteNumbersAndNeverOverflow)
{
    struct Case { const char* text; bool number; double value; };
    // Spaces around a number are accepted, text after it is not. The value 1e39 would fit a double
    // but exceeds the range of a float, which is about 3.4e38, and is refused.
    const Case cases[] = {
        { "120", true, 120.0 }, { " -0.5e1 ", true, -5.0 }, { "97.5", true, 97.5 },
        { "", false, 0 }, { "3dB", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 }, { "1e39", false, 0 },
        { "1333333333E33333333333333333333333333333333", false, 0 },
    };
    for (const auto& c : cases)
    {
        // A value that none of the texts contains, so the last check can tell that a refused text
        // leaves the variable untouched.
        double value = -1.0;
        EXPECT_EQ (vq::parseFiniteNumber (c.text, value), c.number) << c.text;
        EXPECT_EQ (value, c.number ? c.value : -1.0) << c.text;
    }

    juce::XmlElement e ("x");
    e.setAttribute ("a", "99999999999999999999999");
    e.setAttribute ("b", "-2147483648");
    e.setAttribute ("c", "12.5");
    // A number outside the range of an int gives the fallback; it is neither clipped nor wrapped
    // round.
    EXPECT_EQ (vq::intAttribute (e, "a", 7), 7);
    // Written as a subtraction because 2147483648 by itself does not fit an int, so a minus sign
    // in front of it would not give an int constant.
    EXPECT_EQ (vq::intAttribute (e, "b", 7), -2147483647 - 1);
    // A fraction is not cut to 12; the text must be a whole number.
    EXPECT_EQ (vq::intAttribute (e, "c", 7), 7);
    EXPECT_EQ (vq::intAttribute (e, "missing", 7), 7);
    EXPECT_EQ (vq::numberAttribute (e, "c", 0.0), 12.5);
    // The same text that intAttribute refused is well within the range allowed here.
    EXPECT_EQ (vq::numberAttribute (e, "a", 1.0), 99999999999999999999999.0);
    e.setAttribute ("d", "12 kHz");
    e.setAttribute ("e", "1333333333E33333333333333333333333333333333");
    e.setAttribute ("f", "kHz");
    // More lenient than parseFiniteNumber, which refuses "3dB": a number at the start is used and
    // the unit behind it ignored.
    EXPECT_EQ (vq::numberAttribute (e, "d", 0.0), 12.0);
    // The exponent is out of range, so the fallback is returned and not infinity.
    EXPECT_EQ (vq::numberAttribute (e, "e", 7.0), 7.0);
    EXPECT_EQ (vq::numberAttribute (e, "f", 7.0), 7.0);
}

TEST (CompareBlocks, OrdersBytesAsUnsignedAndPrefixesFirst)
{
    struct Case { juce::MemoryBlock a, b; int expected; };
    // The first byte that differs decides, whatever the lengths, so { 2 } comes after { 1, 9 }. If
    // one block is the start of the other, the shorter comes first. The pair 0x80 and 0x7f would
    // come out the other way round if bytes were compared as signed.
    const Case cases[] = {
        { {}, {}, 0 },
        { blockOf ({ 1, 2 }), blockOf ({ 1, 2 }), 0 },
        { blockOf ({ 1, 2 }), blockOf ({ 1, 2, 0 }), -1 },
        { blockOf ({ 1, 2, 0 }), blockOf ({ 1, 2 }), 1 },
        { {}, blockOf ({ 0 }), -1 },
        { blockOf ({ 0x80 }), blockOf ({ 0x7f }), 1 },
        { blockOf ({ 1, 2 }), blockOf ({ 1, 3 }), -1 },
        { blockOf ({ 2 }), blockOf ({ 1, 9 }), 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::compareBlocks (c.a, c.b), c.expected) << c.a.toBase64Encoding() << " / " << c.b.toBase64Encoding();
}

TEST (SeparatedStringList, SplitsAtEverySeparator)
{
    // Each separator adds an item, so "a;" has two items, the second one empty. An empty text is
    // the exception and gives no items at all, not one empty item.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "pm_ph;3;7", { "pm_ph", "3", "7" } },
        { "a;;b", { "a", "", "b" } },
        { "a;", { "a", "" } },
        { ";", { "", "" } },
    };

    for (const auto& [text, items] : cases)
    {
        const vq::SeparatedStringList list (text, ';');
        EXPECT_EQ (list.items, items) << text;
        // Joining restores the original text, so empty items must survive the split.
        EXPECT_EQ (list.join(), juce::String (text)) << text;
    }
}

TEST (SeparatedStringList, JoinsAddedItemsAndNumbers)
{
    vq::SeparatedStringList list ({}, ';');
    EXPECT_EQ (list.join(), juce::String());

    list.add ("first");
    EXPECT_EQ (list.join(), juce::String ("first"));

    // A number is stored as its decimal text and can be read back as a string.
    list.add (-12);
    EXPECT_EQ (list.join(), juce::String ("first;-12"));
    EXPECT_EQ (list[1], juce::String ("-12"));
    // An index outside the list, past the end or negative, gives an empty string, so callers can
    // read optional items without checking the count.
    EXPECT_EQ (list[2], juce::String());
    EXPECT_EQ (list[-1], juce::String());
}
