#include "accessibility/AtspiServer.h"
#include "accessibility/ScreenGeometry.h"

// The Text and EditableText interfaces, for the name fields of the dialogs: read through the
// framework's text interface, edited by replacing the whole text (as the framework's own setter
// does), the clipboard the system's.
namespace accessibility
{
using namespace geometry;

namespace
{
// Text boundaries of GetTextAtOffset and granularities of GetStringAtOffset that mean one
// character; every other kind is answered with the whole text (a name field holds one line).
constexpr juce::uint32 charBoundary = 0, charGranularity = 0;

// The longest text put into a field that sets no limit of its own: far more than a line holds,
// far less than what overflows the framework's renderer (tens of millions of characters).
constexpr int longestText = 4096;

// Returns the text between two offsets, where a negative or too large end means the end of the
// text. For ten characters, 4 and -1 give 4 to 10.
juce::String clippedText (juce::AccessibilityTextInterface& text, int start, int end)
{
    const auto total = text.getTotalNumCharacters();
    if (end < 0 || end > total)
        end = total;
    // Needs the corrected end from above as its upper limit, so the range cannot run backwards: 8
    // and 3 become 3 and 3, an empty piece.
    start = juce::jlimit (0, end, start);
    return text.getText ({ start, end });
}

// The piece of text at an offset for a boundary kind, with its start and end.
void writeTextAt (MessageWriter& w, juce::AccessibilityTextInterface& text, int offset, bool oneCharacter)
{
    const auto total = text.getTotalNumCharacters();
    // An offset equal to the length is outside too: the caret may stand there, but no character
    // follows it.
    if (offset < 0 || offset >= total)
    {
        w.string ({}).int32 (0).int32 (0);
        return;
    }

    // For "abc" and offset 1 this writes "b", 1, 2 for a single character, and "abc", 0, 3 for the
    // other kinds.
    if (oneCharacter)
        w.string (text.getText ({ offset, offset + 1 })).int32 (offset).int32 (offset + 1);
    else
        w.string (text.getText ({ 0, total })).int32 (0).int32 (total);
}
} // namespace

bool AtspiServer::text (DBusMessage* call, juce::AccessibilityHandler& h, const juce::String& member)
{
    auto& t = *h.getTextInterface();
    MessageReader r (lib, call);
    const auto total = t.getTotalNumCharacters();

    if (member == "GetText")
    {
        const auto start = r.int32();
        const auto end = r.int32();
        const auto content = clippedText (t, start, end);
        reply (call, [&] (MessageWriter& w) { w.string (content); });
    }
    else if (member == "SetCaretOffset")
    {
        const auto offset = juce::jlimit (0, total, r.int32());
        t.setSelection ({ offset, offset });
        reply (call, [] (MessageWriter& w) { w.boolean (true); });
    }
    else if (member == "GetTextAtOffset" || member == "GetStringAtOffset")
    {
        const auto offset = r.int32();
        const auto kind = r.uint32();
        const auto oneCharacter = member == "GetTextAtOffset" ? kind == charBoundary : kind == charGranularity;
        reply (call, [&] (MessageWriter& w) { writeTextAt (w, t, offset, oneCharacter); });
    }
    else if (member == "GetTextBeforeOffset" || member == "GetTextAfterOffset")
    {
        // In 64 bits: a client may ask before INT_MIN or after INT_MAX.
        const auto asked = (juce::int64) r.int32() + (member == "GetTextBeforeOffset" ? -1 : 1);
        const auto offset = (int) juce::jlimit<juce::int64> (-1, (juce::int64) total, asked);
        const auto kind = r.uint32();
        reply (call, [&] (MessageWriter& w) {
            if (kind == charBoundary)
                writeTextAt (w, t, offset, true);
            else
                w.string ({}).int32 (0).int32 (0);
        });
    }
    else if (member == "GetCharacterAtOffset")
    {
        const auto offset = r.int32();
        const auto character =
            juce::isPositiveAndBelow (offset, total) ? (int) t.getText ({ offset, offset + 1 })[0] : 0;
        reply (call, [character] (MessageWriter& w) { w.int32 (character); });
    }
    else if (member == "GetAttributeValue")
        reply (call, [] (MessageWriter& w) { w.string ({}); });
    else if (member == "GetAttributes" || member == "GetAttributeRun")
        reply (call, [total] (MessageWriter& w) { w.array ("{ss}", [] (MessageWriter&) {}).int32 (0).int32 (total); });
    else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet")
        reply (call, [] (MessageWriter& w) { w.array ("{ss}", [] (MessageWriter&) {}); });
    else if (member == "GetCharacterExtents" || member == "GetRangeExtents")
    {
        const auto start = juce::jlimit (0, total, r.int32());
        const auto end = juce::jlimit (0, total, member == "GetCharacterExtents" ? start + 1 : r.int32());
        const auto kind = r.uint32();
        const auto range = juce::Range<int> (juce::jmin (start, end), juce::jmax (start, end));
        const auto bounds = physical (t.getTextBounds (range).getBounds()) - originFor (h, kind);
        reply (call, [&] (MessageWriter& w) { writeRectangle (w, bounds); });
    }
    else if (member == "GetOffsetAtPoint")
    {
        const auto x = r.int32();
        const auto y = r.int32();
        const auto kind = r.uint32();
        const auto offset = t.getOffsetAtPoint (logicalPoint (pointFrom (originFor (h, kind), x, y)));
        reply (call, [offset] (MessageWriter& w) { w.int32 (offset); });
    }
    else if (member == "GetNSelections")
        reply (call, [&] (MessageWriter& w) { w.int32 (t.getSelection().isEmpty() ? 0 : 1); });
    else if (member == "GetSelection")
    {
        const auto selection = t.getSelection();
        reply (call, [&] (MessageWriter& w) { w.int32 (selection.getStart()).int32 (selection.getEnd()); });
    }
    else if (member == "AddSelection" || member == "SetSelection")
    {
        if (member == "SetSelection")
            r.int32(); // only one selection
        const auto start = juce::jlimit (0, total, r.int32());
        const auto end = juce::jlimit (0, total, r.int32());
        t.setSelection ({ juce::jmin (start, end), juce::jmax (start, end) });
        reply (call, [] (MessageWriter& w) { w.boolean (true); });
    }
    else if (member == "RemoveSelection")
    {
        const auto caret = t.getTextInsertionOffset();
        t.setSelection ({ caret, caret });
        reply (call, [] (MessageWriter& w) { w.boolean (true); });
    }
    else if (member == "GetBoundedRanges")
        reply (call, [] (MessageWriter& w) { w.array ("(iisv)", [] (MessageWriter&) {}); });
    else if (member.startsWith ("ScrollSubstring"))
        reply (call, [] (MessageWriter& w) { w.boolean (false); });
    else
        return false;

    return true;
}

bool AtspiServer::editableText (DBusMessage* call, juce::AccessibilityHandler& h, const juce::String& member)
{
    auto& t = *h.getTextInterface();
    MessageReader r (lib, call);
    const auto all = t.getText ({ 0, t.getTotalNumCharacters() });
    const auto total = all.length();

    const auto replaceWith = [&] (const juce::String& contents) {
        if (t.isReadOnly())
            return false;
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&h.getComponent()))
        {
            // As typing or pasting over everything would: through the field's own length limit
            // and character filter, which the framework's setText passes by.
            editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
            editor->insertTextAtCaret (contents.substring (0, longestText));
        }
        else
            t.setText (contents.substring (0, longestText));
        return true;
    };
    // What a client sends is cut before it is joined to anything.
    const auto bounded = [] (const juce::String& text) { return text.substring (0, longestText); };
    const auto clampedRange = [&] (int start, int end) {
        start = juce::jlimit (0, total, start);
        end = juce::jlimit (0, total, end);
        return juce::Range<int> (juce::jmin (start, end), juce::jmax (start, end));
    };

    bool done = false;
    if (member == "SetTextContents")
        done = replaceWith (bounded (r.string()));
    else if (member == "InsertText")
    {
        const auto position = juce::jlimit (0, total, r.int32());
        const auto inserted = bounded (r.string());
        const auto length = r.int32();
        done = replaceWith (all.substring (0, position) + inserted.substring (0, juce::jmax (0, length))
                            + all.substring (position));
    }
    else if (member == "CopyText" || member == "CutText" || member == "DeleteText")
    {
        const auto start = r.int32();
        const auto range = clampedRange (start, r.int32());
        if (member != "DeleteText")
            juce::SystemClipboard::copyTextToClipboard (all.substring (range.getStart(), range.getEnd()));
        if (member == "CopyText")
        {
            reply (call, {});
            return true;
        }
        done = replaceWith (all.substring (0, range.getStart()) + all.substring (range.getEnd()));
    }
    else if (member == "PasteText")
    {
        const auto position = juce::jlimit (0, total, r.int32());
        done = replaceWith (all.substring (0, position) + bounded (juce::SystemClipboard::getTextFromClipboard())
                            + all.substring (position));
    }
    else
        return false;

    reply (call, [done] (MessageWriter& w) { w.boolean (done); });
    return true;
}
} // namespace accessibility
