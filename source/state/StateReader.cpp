#include "state/StateReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace state
{
namespace
{
// Marker bytes of the value encoding.
enum Marker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Well-formed UTF-8 as RFC 3629 defines it: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF, no zero byte. Checked here rather than by the
// framework, whose test differs between versions (JUCE 8 accepts C3 28, a lead byte followed by an
// ASCII character) and admits overlong forms on both.
bool isWellFormedUtf8 (const char* text, size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text);
    size_t i = 0;

    while (i < length)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Lead byte ranges and the first continuation byte's allowed range for each (the tighter
        // first ranges exclude overlong forms, surrogates and values past U+10FFFF).
        size_t extra = 0;
        uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead == 0xe0)
            extra = 2, low = 0xa0;
        else if (lead == 0xed)
            extra = 2, high = 0x9f;
        else if (lead >= 0xe1 && lead <= 0xef)
            extra = 2;
        else if (lead == 0xf0)
            extra = 3, low = 0x90;
        else if (lead == 0xf4)
            extra = 3, high = 0x8f;
        else if (lead >= 0xf1 && lead <= 0xf3)
            extra = 3;
        else
            return false;

        if (extra > length - i - 1)
            return false;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

class Reader
{
public:
    Reader (const uint8_t* begin, size_t size) : data (begin), remaining (size) {}

    bool failed() const noexcept { return error; }

    juce::ValueTree readTree (int depth)
    {
        if (depth > maxDepth || ++nodes > maxNodes)
            return fail();

        auto type = readString();

        if (error || type.isEmpty())
            return fail();

        juce::ValueTree tree { juce::Identifier (type) };

        // A property takes at least a name terminator and a size byte.
        const auto numProperties = readCount (2, maxPropertiesPerNode);

        // A repeated name keeps its first place and its last value, as the framework's reader
        // does, but without asking the tree to compare the two values: for byte blocks that are
        // empty, even inside arrays, that comparison passes null pointers to memcmp.
        std::vector<std::pair<juce::Identifier, juce::var>> properties;

        for (int i = 0; i < numProperties && ! error; ++i)
        {
            auto name = readString();

            if (error || name.isEmpty())
                return fail();

            auto value = readValue (depth + 1);

            if (error)
                return fail();

            const juce::Identifier id (name);
            const auto same =
                std::find_if (properties.begin(), properties.end(), [&id] (const auto& p) { return p.first == id; });

            if (same != properties.end())
                same->second = std::move (value);
            else
                properties.emplace_back (id, std::move (value));
        }

        for (const auto& [id, value] : properties)
            tree.setProperty (id, value, nullptr);

        // A child takes at least a type character, its terminator and two counts.
        const auto numChildren = readCount (3, maxChildrenPerNode);

        for (int i = 0; i < numChildren && ! error; ++i)
        {
            auto child = readTree (depth + 1);

            if (error)
                return fail();

            tree.appendChild (child, nullptr);
        }

        return error ? fail() : tree;
    }

private:
    juce::ValueTree fail()
    {
        error = true;
        return {};
    }

    bool take (void* destination, size_t count)
    {
        if (error || count > remaining)
        {
            error = true;
            return false;
        }

        if (count > 0)
            std::memcpy (destination, data, count);

        data += count;
        remaining -= count;
        return true;
    }

    bool skip (size_t count)
    {
        if (error || count > remaining)
        {
            error = true;
            return false;
        }

        data += count;
        remaining -= count;
        return true;
    }

    // Zero-terminated UTF-8; a missing terminator or invalid UTF-8 is corruption.
    juce::String readString()
    {
        const void* end = remaining > 0 ? std::memchr (data, 0, remaining) : nullptr;

        if (end == nullptr)
        {
            error = true;
            return {};
        }

        const auto length = (size_t) (static_cast<const uint8_t*> (end) - data);
        const auto* text = reinterpret_cast<const char*> (data);

        if (! isWellFormedUtf8 (text, length))
        {
            error = true;
            return {};
        }

        juce::String result (juce::CharPointer_UTF8 (text), length);
        skip (length + 1);
        return result;
    }

    int readCompressedInt()
    {
        uint8_t sizeByte = 0;

        if (! take (&sizeByte, 1) || sizeByte == 0)
            return 0;

        const int numBytes = sizeByte & 0x7f;

        if (numBytes > 4)
        {
            error = true;
            return 0;
        }

        uint8_t bytes[4] = {};

        if (! take (bytes, (size_t) numBytes))
            return 0;

        const auto magnitude = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16)
                               | ((uint32_t) bytes[3] << 24);

        // The writer never produces a magnitude beyond the int range, and negating 2^31 as an int
        // is undefined.
        if (magnitude > (uint32_t) std::numeric_limits<int>::max())
        {
            error = true;
            return 0;
        }

        const auto number = (int) magnitude;
        return (sizeByte & 0x80) != 0 ? -number : number;
    }

    // A count of items that each occupy at least minBytesPerItem: anything the remaining bytes
    // cannot hold is corruption, which keeps a ten-byte input from asking for billions of items.
    int readCount (size_t minBytesPerItem, int limit)
    {
        const auto count = readCompressedInt();

        if (error || count < 0 || count > limit || (size_t) count > remaining / minBytesPerItem)
        {
            error = true;
            return 0;
        }

        return count;
    }

    template <typename Int>
    Int readLittleEndian()
    {
        uint8_t bytes[sizeof (Int)] = {};

        if (! take (bytes, sizeof (Int)))
            return 0;

        uint64_t bits = 0;

        for (size_t i = 0; i < sizeof (Int); ++i)
            bits |= (uint64_t) bytes[i] << (8 * i);

        Int result;
        std::memcpy (&result, &bits, sizeof (Int));
        return result;
    }

    juce::var readValue (int depth)
    {
        if (depth > maxDepth || ++values > maxValues)
        {
            error = true;
            return {};
        }

        const auto numBytes = readCompressedInt();

        if (error)
            return {};

        if (numBytes <= 0)
            return {};

        if ((size_t) numBytes > remaining)
        {
            error = true;
            return {};
        }

        uint8_t marker = 0;
        take (&marker, 1);
        const auto payload = (size_t) numBytes - 1;

        // The framework's own reader takes a fixed-width value's width from its type and ignores
        // the declared size, so a disagreement would leave the rest of the stream misread.
        if (const auto width = fixedWidth (marker); width >= 0 && payload != (size_t) width)
        {
            error = true;
            return {};
        }

        switch (marker)
        {
            case markerInt: return juce::var (readLittleEndian<int32_t>());
            case markerInt64: return juce::var ((juce::int64) readLittleEndian<int64_t>());
            case markerBoolTrue: return juce::var (true);
            case markerBoolFalse: return juce::var (false);
            case markerDouble:
            {
                const auto bits = readLittleEndian<uint64_t>();
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                return juce::var (value);
            }
            case markerString:
            {
                const auto* text = reinterpret_cast<const char*> (data);

                if (! skip (payload))
                    return {};

                const void* terminator = payload > 0 ? std::memchr (text, 0, payload) : nullptr;
                const auto length =
                    terminator != nullptr ? (size_t) (static_cast<const char*> (terminator) - text) : payload;

                if (! isWellFormedUtf8 (text, length))
                {
                    error = true;
                    return {};
                }

                // Bounded by the end of the text, not by a character count: a count of characters
                // would read on past unterminated text as far as it held multi-byte characters.
                // Empty text is made here: the framework peeks at the first byte even when the
                // range is empty, and at the very end of the data there is no byte to peek at.
                if (length == 0)
                    return juce::var (juce::String());

                return juce::var (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length)));
            }
            case markerBinary:
            {
                const auto* bytes = data;

                if (! skip (payload))
                    return {};

                return juce::var (juce::MemoryBlock (bytes, payload));
            }
            case markerArray:
            {
                // The elements must fill the declared size exactly, for the same reason.
                const auto end = remaining - payload; // the size was checked against the data above
                const auto numElements = readCount (1, maxValues);
                juce::Array<juce::var> elements;

                for (int i = 0; i < numElements && ! error; ++i)
                    elements.add (readValue (depth + 1));

                if (remaining != end)
                    error = true;

                return error ? juce::var() : juce::var (elements);
            }
            default: skip (payload); return {};
        }
    }

    // Payload bytes of the fixed-width types, -1 for the others.
    static int fixedWidth (uint8_t marker) noexcept
    {
        switch (marker)
        {
            case markerInt: return 4;
            case markerInt64:
            case markerDouble: return 8;
            case markerBoolTrue:
            case markerBoolFalse: return 0;
            default: return -1;
        }
    }

    const uint8_t* data;
    size_t remaining;
    bool error = false;
    int nodes = 0;
    int values = 0;
};
} // namespace

juce::ValueTree readTree (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxBytes)
        return {};

    Reader reader (static_cast<const uint8_t*> (data), numBytes);
    auto tree = reader.readTree (0);
    return reader.failed() ? juce::ValueTree() : tree;
}
} // namespace state
