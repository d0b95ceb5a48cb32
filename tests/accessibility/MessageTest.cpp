#include "accessibility/Message.h"
#include "compat/ValidText.h"

#include <gtest/gtest.h>

// libdbus aborts the process on a string that is not UTF-8, and the framework's strings keep any
// bytes they were made of: every text must reach the bus valid, with what was wrong replaced (so
// that two different names stay two) and bounded.
TEST (ValidText, MalformedBytesBecomeReplacementCharacters)
{
    const struct
    {
        const char* bytes;
        const char* valid;
    } cases[] = {
        { "Plain", "Plain" },
        { "Caf\xc3\xa9", "Caf\xc3\xa9" },                                           // already UTF-8
        { "Caf\xe9", "Caf\xef\xbf\xbd" },                                           // Latin-1
        { "\xe9t\xe9", "\xef\xbf\xbdt\xef\xbf\xbd" },                               // a lead byte before a letter
        { "a\xc0\xafz", "a\xef\xbf\xbd\xef\xbf\xbdz" },                             // an overlong slash
        { "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },                 // a surrogate
        { "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // past U+10FFFF
        { "\xf0\x9f\x8e\xb8", "\xf0\x9f\x8e\xb8" },                                 // four bytes, valid
        { "end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd" },                           // cut short at the end
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (compat::validBytes (c.bytes, 1000), c.valid) << c.bytes;
        EXPECT_EQ (compat::isValidText (c.bytes, 1000), std::string (c.bytes) == c.valid) << c.bytes;
    }

    // Cut at a character, never inside one.
    EXPECT_EQ (compat::validBytes ("ab\xc3\xa9", 3), "ab");
    EXPECT_FALSE (compat::isValidText ("abcd", 3));
}

TEST (ValidText, StringsReachAMessageValidAndBounded)
{
    const auto* lib = accessibility::LibDBus::get();
    if (lib == nullptr)
        GTEST_SKIP() << "no libdbus";

    const auto latin1 = juce::String (juce::CharPointer_UTF8 ("Caf\xe9"));
    const auto huge = juce::String::repeatedString ("x", 1 << 20);

    auto* message = lib->dbus_message_new_signal ("/test", "org.morvane.Test", "Name");
    ASSERT_NE (message, nullptr);
    {
        // Before the mend, libdbus aborted the process right here.
        accessibility::MessageWriter w (*lib, message);
        w.string (latin1).string (huge);
    }

    accessibility::MessageReader r (*lib, message);
    EXPECT_EQ (r.string(), juce::String::fromUTF8 ("Caf\xef\xbf\xbd"));
    EXPECT_EQ ((size_t) r.string().length(), accessibility::MessageWriter::longestString);
    EXPECT_TRUE (r.ok);
    lib->dbus_message_unref (message);
}
