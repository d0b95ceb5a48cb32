#pragma once

#include "accessibility/LibDBus.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace accessibility
{
// An object on the bus: the connection's name and the object's path, the "(so)" pair AT-SPI uses
// for every reference.
struct ObjectRef
{
    juce::String bus, path;
};

// Appends arguments to a message. Containers take a function that fills them, so that every one
// opened is closed.
class MessageWriter
{
public:
    MessageWriter (const LibDBus&, DBusMessage*);

    // The most bytes one string argument carries; a longer text is cut at a character.
    static constexpr size_t longestString = 1u << 16;

    // Always valid UTF-8, whatever the text holds.
    MessageWriter& string (const juce::String&);
    MessageWriter& objectPath (const juce::String&);
    MessageWriter& int32 (int);
    MessageWriter& uint32 (juce::uint32);
    MessageWriter& int16 (short);
    MessageWriter& boolean (bool);
    MessageWriter& real (double);
    MessageWriter& object (const ObjectRef&);

    using Fill = std::function<void (MessageWriter&)>;
    MessageWriter& structure (const Fill&);
    MessageWriter& array (const char* elementSignature, const Fill&);
    MessageWriter& variant (const char* signature, const Fill&);
    MessageWriter& dictEntry (const Fill&);

    // The empty a{sv} that every AT-SPI event ends with.
    MessageWriter& noProperties();

private:
    MessageWriter (const LibDBus&, DBusMessageIter&);
    MessageWriter& basic (int type, const void* value);
    MessageWriter& container (int type, const char* signature, const Fill&);

    const LibDBus& lib;
    DBusMessageIter iter;
};

// Reads a message's arguments in order. A missing or mistyped argument reads as empty or zero and
// marks the reader as failed, so a caller checks once after reading all it expects.
class MessageReader
{
public:
    MessageReader (const LibDBus&, DBusMessage*);

    juce::String string();
    int int32();
    juce::uint32 uint32();
    bool boolean();
    double real();

    // Steps into a variant, a structure, an array or a dictionary entry: the reader of its contents.
    MessageReader enter();
    bool atEnd();

    bool ok = true;

private:
    MessageReader (const LibDBus&, const DBusMessageIter&);
    bool take (int type, void* value);

    const LibDBus& lib;
    DBusMessageIter iter;
};
} // namespace accessibility
