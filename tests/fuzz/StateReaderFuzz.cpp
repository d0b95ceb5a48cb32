// libFuzzer target over the path untrusted state bytes take: host projects and preset files.
// Beyond not crashing, hanging or exhausting memory, a tree the reader accepts must survive its
// own round trip unchanged.

#include "core/StateReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = state::readTree (data, size);

    if (tree.isValid())
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto again = state::readTree (out.getData(), out.getDataSize());

        if (! again.isValid() || ! again.isEquivalentTo (tree))
            std::abort();
    }

    return 0;
}
