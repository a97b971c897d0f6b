/*
 * Checks the platform's CP1252 conversion. Every byte survives a round trip through Unicode, and
 * the advice page's punctuation bytes map to their Unicode marks. Characters without a byte become
 * a question mark. Cp1252Holds and Cp1252Only agree on exactly which characters have a byte.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
}

TEST(Cp1252, PunctuationOfTheAdvicePage) {
    EXPECT_EQ(FromCp1252("\x96\x93\x94\x92\xB0"), QString::fromUtf8("\u2013\u201C\u201D\u2019\u00B0"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\u20AC\u2013")), "\x80\x96");
}

TEST(Cp1252, UnmappableBecomesQuestionMark) {
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u0416b")), "a?b");
    // A character outside the BMP takes a surrogate pair in QString, yet yields a single question
    // mark.
    EXPECT_EQ(ToCp1252(QString::fromUcs4(U"\U0001F600")), "?");
}

TEST(Cp1252, HoldsExactlyWhatHasAByte) {
    for (int b = 0; b < 256; ++b)
        EXPECT_TRUE(Cp1252Holds(Cp1252ToUnicode(static_cast<unsigned char>(b)))) << b;
    for (char32_t outside : {U'\u0080', U'\u0141', U'\u017A', U'\u0416', U'\u20AB', U'\uFFFD', U'\U0001F600'})
        EXPECT_FALSE(Cp1252Holds(outside)) << static_cast<unsigned>(outside);
    // A letter outside goes whole, a pair of surrogates too; the rest keeps its order.
    EXPECT_EQ(Cp1252Only(QString::fromUcs4(U"\u0141\u00F3d\u017A \u20AC5\U0001F600?")),
              QString::fromUtf8("\u00F3d \u20AC5?"));
}
