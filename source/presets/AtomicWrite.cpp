#include "presets/AtomicWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presets
{
namespace
{
constexpr const char* partMark = ".part";

juce::Result systemFailure (const juce::String& what)
{
    return juce::Result::fail (what + ": " + juce::String (std::strerror (errno)));
}

juce::String pathOf (const juce::File& folder, const juce::String& fileName)
{
    // Not getChildFile: a name starting with "~" would be read as a home folder.
    return juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName;
}

// Saving over a preset that is a symbolic link must leave the link and write where it points. A
// link that points nowhere is replaced as it is: there is nothing behind it to keep.
juce::File whereBytesGo (const juce::File& target)
{
    struct stat status = {};

    if (::lstat (target.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISLNK (status.st_mode))
        return target;

    const std::unique_ptr<char, decltype (&std::free)> resolved (
        ::realpath (target.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::File (juce::CharPointer_UTF8 (resolved.get())) : target;
}

// A name of our own for every attempt, so two instances (or two threads) writing the same preset
// never trip over each other's temporary file; O_EXCL catches the rest, and the next number is
// tried. Returns the open descriptor, or -1 with errno set.
int createTemporary (const juce::File& folder, const juce::String& targetName, juce::String& path)
{
    static std::atomic<unsigned> attempts { 0 };

    for (int tries = 0; tries < 100; ++tries)
    {
        path = pathOf (folder, "." + targetName + partMark + "-" + juce::String ((int) ::getpid()) + "-"
                                   + juce::String (attempts.fetch_add (1)));
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

bool writeAll (int fd, const void* data, size_t numBytes)
{
    for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            return false;

        if (written == 0)
        {
            errno = ENOSPC;
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}
} // namespace

juce::Result syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return systemFailure ("cannot sync " + folder.getFullPathName());

    // Some file systems cannot sync a folder at all (EINVAL): there is nothing more to be done.
    const auto synced = ::fsync (fd) == 0 || errno == EINVAL;
    const auto error = errno;
    ::close (fd);
    errno = error;
    return synced ? juce::Result::ok() : systemFailure ("cannot sync " + folder.getFullPathName());
}

namespace
{
juce::Result discard (const juce::String& temporaryPath, const juce::String& what)
{
    auto result = systemFailure (what);
    ::unlink (temporaryPath.toRawUTF8());
    return result;
}

// The whole document in a new temporary file beside the target, and on the disk: a full disk may
// only show when the data reaches it (fsync). Nothing is left behind when it fails.
juce::Result writeTemporary (const juce::File& target, const void* data, size_t numBytes, const juce::String& shownName,
                             juce::String& temporaryPath)
{
    const auto folder = target.getParentDirectory();
    const auto fd = createTemporary (folder, target.getFileName(), temporaryPath);

    if (fd < 0)
        return systemFailure ("cannot write into " + folder.getFullPathName());

    if (! writeAll (fd, data, numBytes) || ::fsync (fd) != 0)
    {
        const auto error = errno;
        ::close (fd);
        errno = error;
        return discard (temporaryPath, "cannot write " + shownName);
    }

    if (::close (fd) != 0)
        return discard (temporaryPath, "cannot write " + shownName);

    return juce::Result::ok();
}

// A new name only: a hard link fails when the name is taken, where a rename would silently
// replace.
juce::Result addWithoutReplacing (const juce::String& temporaryPath, const juce::File& target)
{
    const auto targetPath = target.getFullPathName();

    if (::link (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) == 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::ok();
    }

    if (errno == EEXIST)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail (target.getFileName() + " already exists");
    }

    // Some file systems (FAT, some network ones) have no hard links: there, look, then rename.
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return discard (temporaryPath, "cannot create " + target.getFileName());

    if (target.exists())
    {
        ::unlink (temporaryPath.toRawUTF8());
        return juce::Result::fail (target.getFileName() + " already exists");
    }

    if (std::rename (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
        return discard (temporaryPath, "cannot create " + target.getFileName());

    return juce::Result::ok();
}
} // namespace

juce::Result writeAtomically (const juce::File& requested, const void* data, size_t numBytes, bool replace)
{
    const auto target = replace ? whereBytesGo (requested) : requested;
    juce::String temporaryPath;

    if (auto written = writeTemporary (target, data, numBytes, requested.getFileName(), temporaryPath);
        written.failed())
        return written;

    if (replace)
    {
        if (std::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return discard (temporaryPath, "cannot replace " + requested.getFileName());
    }
    else if (auto added = addWithoutReplacing (temporaryPath, target); added.failed())
    {
        return added;
    }

    // The new name must survive a power loss too, not only the bytes behind it.
    return syncFolder (target.getParentDirectory());
}

bool isPartialFileName (const juce::String& fileName)
{
    const auto mark = fileName.lastIndexOf (partMark);

    if (! fileName.startsWithChar ('.') || mark < 2)
        return false;

    const auto tail = fileName.substring (mark + (int) std::strlen (partMark));
    const auto number = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); };

    if (tail.isEmpty() || number (tail))
        return true;

    const auto parts = juce::StringArray::fromTokens (tail.substring (1), "-", "");
    return tail.startsWithChar ('-') && parts.size() == 2 && number (parts[0]) && number (parts[1]);
}

void removeStalePartialFiles (const juce::File& folder, juce::Time writtenBefore)
{
    struct Closer
    {
        void operator() (DIR* d) const { ::closedir (d); }
    };

    const std::unique_ptr<DIR, Closer> dir (::opendir (folder.getFullPathName().toRawUTF8()));

    if (dir == nullptr)
        return;

    while (const auto* entry = ::readdir (dir.get()))
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));

        if (! isPartialFileName (name))
            continue;

        const auto path = pathOf (folder, name);
        struct stat status = {};

        if (::lstat (path.toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode)
            && (juce::int64) status.st_mtime * 1000 < writtenBefore.toMilliseconds())
            ::unlink (path.toRawUTF8());
    }
}
} // namespace presets
