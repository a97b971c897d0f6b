/*
 * Converts between Windows-1252 bytes and Unicode: bytes 0x80 to 0x9F go through kHighControls,
 * and every other byte maps to the code point of the same value. Text headed for storage is
 * filtered by Cp1252Only or converted by ToCp1252, which writes '?' for anything the code page
 * lacks.
 */
#include "Cp1252.h"

#include <QList>
#include <array>

namespace platform {
namespace {

// 0x80..0x9F; everything else is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return byte;
}

unsigned char UnicodeToCp1252(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
    // This result is ambiguous, since it is also the byte for '?' itself.
    return '?';
}

// Tests U'?' directly, because UnicodeToCp1252 returns '?' both for it and for every code point it
// cannot map.
bool Cp1252Holds(char32_t codePoint) {
    return codePoint == U'?' || UnicodeToCp1252(codePoint) != '?';
}

QString Cp1252Only(const QString& text) {
    QString held;
    held.reserve(text.size());
    // Every code point the code page holds is a single UTF-16 unit.
    for (char32_t codePoint : text.toUcs4())
        if (Cp1252Holds(codePoint)) held.append(QChar(static_cast<char16_t>(codePoint)));
    return held;
}

QString FromCp1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes)
        text.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c)))));
    return text;
}

std::string ToCp1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // One byte per code point, so a surrogate pair becomes a single '?'.
    for (char32_t codePoint : text.toUcs4())
        bytes.push_back(static_cast<char>(UnicodeToCp1252(codePoint)));
    return bytes;
}

} // namespace platform
