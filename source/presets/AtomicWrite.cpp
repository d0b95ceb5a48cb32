#include "presets/AtomicWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace presets
{
namespace
{
juce::Result systemFailure (const juce::String& what)
{
    return juce::Result::fail (what + ": " + juce::String (std::strerror (errno)));
}
} // namespace

juce::Result writeAtomically (const juce::File& target, const void* data, size_t numBytes, bool replace)
{
    const auto folder = target.getParentDirectory();
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", "", false);
    const auto temporaryPath = temporary.getFullPathName();

    const auto fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return systemFailure ("cannot write into " + folder.getFullPathName());

    auto failed = [&] (const juce::String& what) {
        auto result = systemFailure (what);
        ::unlink (temporaryPath.toRawUTF8());
        return result;
    };

    for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            const auto error = errno;
            ::close (fd);
            errno = error;
            return failed ("cannot write " + target.getFileName());
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    // A full disk may only show when the data reaches it.
    if (::fsync (fd) != 0)
    {
        const auto error = errno;
        ::close (fd);
        errno = error;
        return failed ("cannot write " + target.getFileName());
    }

    if (::close (fd) != 0)
        return failed ("cannot write " + target.getFileName());

    if (replace)
    {
        if (std::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return failed ("cannot replace " + target.getFileName());

        return juce::Result::ok();
    }

    // A hard link fails when the name is taken, where a rename would silently replace.
    if (::link (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        if (errno == EEXIST)
        {
            ::unlink (temporaryPath.toRawUTF8());
            return juce::Result::fail (target.getFileName() + " already exists");
        }

        // Some file systems (FAT, some network ones) have no hard links: there, look, then rename.
        if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
            return failed ("cannot create " + target.getFileName());

        if (target.exists())
        {
            ::unlink (temporaryPath.toRawUTF8());
            return juce::Result::fail (target.getFileName() + " already exists");
        }

        if (std::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return failed ("cannot create " + target.getFileName());

        return juce::Result::ok();
    }

    ::unlink (temporaryPath.toRawUTF8());
    return juce::Result::ok();
}
} // namespace presets
