#pragma once

// Text that came from outside, such as a file name, as valid UTF-8. The framework keeps the bytes
// it is given: a Latin-1 name from an old archive ("Caf\xe9") stays malformed in a juce::String, and
// a reader that insists on UTF-8 (D-Bus aborts the process on it) must not get it.
#include <juce_core/juce_core.h>

#include <string>

namespace compat
{
namespace detail
{
// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0 when there is none.
inline int sequenceLength (const unsigned char* p) noexcept
{
    const auto c = p[0];
    if (c < 0x80)
        return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;
        high = c == 0xed ? 0x9f : 0xbf;
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        low = c == 0xf0 ? 0x90 : 0x80;
        high = c == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    // The terminating zero is no continuation byte, so nothing is read past the end.
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return length;
}
} // namespace detail

// Whether the zero-terminated bytes are well-formed UTF-8 of at most maxBytes bytes.
inline bool isValidText (const char* text, size_t maxBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    size_t used = 0;
    while (*p != 0)
    {
        const auto n = detail::sequenceLength (p);
        used += (size_t) n;
        if (n == 0 || used > maxBytes)
            return false;
        p += n;
    }
    return true;
}

// The bytes as well-formed UTF-8 of at most maxBytes bytes: each byte that is not part of a
// well-formed character becomes U+FFFD (replaced, not dropped, so "Caf\xe9" and "Caf" stay two
// names), and a longer text is cut at a character.
inline std::string validBytes (const char* text, size_t maxBytes)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    while (*p != 0)
    {
        const auto n = detail::sequenceLength (p);
        const auto add = n == 0 ? (size_t) 3 : (size_t) n;
        if (out.size() + add > maxBytes)
            break;
        if (n == 0)
            out.append (replacement, 3);
        else
            out.append (reinterpret_cast<const char*> (p), (size_t) n);
        p += n == 0 ? 1 : n;
    }
    return out;
}

// The same for a juce::String, returned unchanged when it already is valid.
inline juce::String validText (const juce::String& text, size_t maxBytes = 1u << 16)
{
    const auto* raw = text.toRawUTF8();
    if (isValidText (raw, maxBytes))
        return text;
    const auto fixed = validBytes (raw, maxBytes);
    return juce::String::fromUTF8 (fixed.data(), (int) fixed.size());
}
} // namespace compat
