/*
 * Writes and reads D-Bus message arguments through libdbus iterators. A writer appends at its
 * iterator and returns itself so that calls chain; a container runs its fill function on a second
 * writer and then closes. A reader moves forward one argument at a time, and its first mismatch
 * clears ok, after which its later reads give empty or zero values. Arguments must therefore be
 * read in exactly the order they were written.
 */
#include "accessibility/Message.h"
#include "compat/ValidText.h"

namespace accessibility
{
MessageWriter::MessageWriter (const LibDBus& l, DBusMessage* message) : lib (l)
{
    lib.dbus_message_iter_init_append (message, &iter);
}

MessageWriter::MessageWriter (const LibDBus& l, DBusMessageIter& parent) : lib (l), iter (parent) {}

// The value is passed by address, for strings too: libdbus wants a pointer to the char pointer,
// not the characters.
MessageWriter& MessageWriter::basic (int type, const void* value)
{
    lib.dbus_message_iter_append_basic (&iter, type, value);
    return *this;
}

MessageWriter& MessageWriter::string (const juce::String& text)
{
    // libdbus aborts the whole process on a string that is not UTF-8, and the framework's strings
    // keep whatever bytes they were made from (a file name from an old archive in Latin-1): each
    // byte that is not part of a character goes as U+FFFD. Bounded too, as no reader needs more.
    const char* utf8 = text.toRawUTF8();
    if (compat::isValidText (utf8, longestString))
        return basic (DBUS_TYPE_STRING, &utf8);

    // Held in a named local because fixed points into it and must stay valid until libdbus has
    // copied the bytes.
    const auto valid = compat::validBytes (utf8, longestString);
    const char* fixed = valid.c_str();
    return basic (DBUS_TYPE_STRING, &fixed);
}

MessageWriter& MessageWriter::objectPath (const juce::String& path)
{
    // Sent as it stands, without the check that string() makes, so the caller must pass a
    // well-formed path.
    const char* utf8 = path.toRawUTF8();
    return basic (DBUS_TYPE_OBJECT_PATH, &utf8);
}

MessageWriter& MessageWriter::int32 (int value)
{
    const dbus_int32_t v = value;
    return basic (DBUS_TYPE_INT32, &v);
}

MessageWriter& MessageWriter::uint32 (juce::uint32 value)
{
    const dbus_uint32_t v = value;
    return basic (DBUS_TYPE_UINT32, &v);
}

MessageWriter& MessageWriter::int16 (short value)
{
    const dbus_int16_t v = value;
    return basic (DBUS_TYPE_INT16, &v);
}

MessageWriter& MessageWriter::boolean (bool value)
{
    // dbus_bool_t is 32 bits wide. Passing the address of the bool itself would make libdbus read
    // past its single byte.
    const dbus_bool_t v = value ? TRUE : FALSE;
    return basic (DBUS_TYPE_BOOLEAN, &v);
}

MessageWriter& MessageWriter::real (double value)
{
    return basic (DBUS_TYPE_DOUBLE, &value);
}

MessageWriter& MessageWriter::object (const ObjectRef& ref)
{
    return structure ([&] (MessageWriter& s) { s.string (ref.bus).objectPath (ref.path); });
}

MessageWriter& MessageWriter::container (int type, const char* signature, const Fill& fill)
{
    DBusMessageIter child;
    lib.dbus_message_iter_open_container (&iter, type, signature, &child);
    // The inner writer works on its own copy of the child iterator, so closing must use
    // inner.iter, the one that moved. Until then the fill function must write only to the writer
    // it is given, never to the parent.
    MessageWriter inner (lib, child);
    fill (inner);
    lib.dbus_message_iter_close_container (&iter, &inner.iter);
    return *this;
}

MessageWriter& MessageWriter::structure (const Fill& fill)
{
    return container (DBUS_TYPE_STRUCT, nullptr, fill);
}

MessageWriter& MessageWriter::array (const char* elementSignature, const Fill& fill)
{
    // Arrays and variants state their content's signature up front, so even an empty array has a
    // type; structures and dictionary entries pass nullptr because libdbus takes theirs from what
    // is appended.
    return container (DBUS_TYPE_ARRAY, elementSignature, fill);
}

MessageWriter& MessageWriter::variant (const char* signature, const Fill& fill)
{
    return container (DBUS_TYPE_VARIANT, signature, fill);
}

MessageWriter& MessageWriter::dictEntry (const Fill& fill)
{
    return container (DBUS_TYPE_DICT_ENTRY, nullptr, fill);
}

MessageWriter& MessageWriter::noProperties()
{
    return array ("{sv}", [] (MessageWriter&) {});
}

MessageReader::MessageReader (const LibDBus& l, DBusMessage* message) : lib (l)
{
    if (! lib.dbus_message_iter_init (message, &iter))
        ok = false;
}

MessageReader::MessageReader (const LibDBus& l, const DBusMessageIter& from) : lib (l), iter (from) {}

// On a mismatch nothing is consumed and value is left alone, so the caller's initial zero or
// nullptr is what it returns. An int32 where a string was expected gives "" and fails the reads
// after it.
bool MessageReader::take (int type, void* value)
{
    if (! ok || lib.dbus_message_iter_get_arg_type (&iter) != type)
    {
        ok = false;
        return false;
    }

    lib.dbus_message_iter_get_basic (&iter, value);
    lib.dbus_message_iter_next (&iter);
    return true;
}

juce::String MessageReader::string()
{
    // Object paths read as the strings they are.
    const auto type = ok ? lib.dbus_message_iter_get_arg_type (&iter) : DBUS_TYPE_INVALID;
    const char* text = nullptr;
    if (take (type == DBUS_TYPE_OBJECT_PATH ? DBUS_TYPE_OBJECT_PATH : DBUS_TYPE_STRING, &text))
        return juce::String::fromUTF8 (text);
    return {};
}

int MessageReader::int32()
{
    dbus_int32_t v = 0;
    take (DBUS_TYPE_INT32, &v);
    return v;
}

juce::uint32 MessageReader::uint32()
{
    dbus_uint32_t v = 0;
    take (DBUS_TYPE_UINT32, &v);
    return v;
}

bool MessageReader::boolean()
{
    dbus_bool_t v = FALSE;
    take (DBUS_TYPE_BOOLEAN, &v);
    return v != FALSE;
}

double MessageReader::real()
{
    double v = 0.0;
    take (DBUS_TYPE_DOUBLE, &v);
    return v;
}

MessageReader MessageReader::enter()
{
    const auto type = ok ? lib.dbus_message_iter_get_arg_type (&iter) : DBUS_TYPE_INVALID;
    if (type != DBUS_TYPE_VARIANT && type != DBUS_TYPE_STRUCT && type != DBUS_TYPE_ARRAY
        && type != DBUS_TYPE_DICT_ENTRY)
    {
        ok = false;
        // The iterator is copied only to construct the reader; with ok false it is not read.
        MessageReader failed (lib, iter);
        failed.ok = false;
        return failed;
    }

    DBusMessageIter child;
    lib.dbus_message_iter_recurse (&iter, &child);
    // The parent moves past the whole container at once, so both readers can be used
    // independently. A failure inside the child does not mark the parent, and callers check each
    // one.
    lib.dbus_message_iter_next (&iter);
    return MessageReader (lib, child);
}

bool MessageReader::atEnd()
{
    // A failed reader counts as finished, so a loop that runs until the end stops instead of
    // retrying the same argument.
    return ! ok || lib.dbus_message_iter_get_arg_type (&iter) == DBUS_TYPE_INVALID;
}
} // namespace accessibility
