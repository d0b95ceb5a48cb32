// libFuzzer target over the path untrusted state bytes take: host projects and preset files.
// Beyond not crashing, hanging or exhausting memory, a tree the reader accepts must survive its
// own round trip unchanged: written, read back and written again, it gives the same bytes. (Bytes,
// not tree equality: a NaN value is kept exactly, yet never compares equal to itself.)

#include "state/StateReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
} // namespace

// libFuzzer's entry point, declared as its driver declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = state::readTree (data, size);

    if (tree.isValid())
    {
        const auto written = bytesOf (tree);
        const auto again = state::readTree (written.getData(), written.getSize());

        if (! again.isValid() || bytesOf (again) != written)
            std::abort();
    }

    return 0;
}
