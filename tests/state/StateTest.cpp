/*
 * Checks how plugin state is saved, restored and refused. Value-level tests build a small document
 * with documentWith and apply it directly, staged, or as bytes through setStateInformation, then
 * compare parameter values, often as a snapshot taken before and after. Byte-level tests feed
 * readTree either what the framework wrote or bytes spelled out by hand, and look at whether the
 * resulting tree is valid and what it holds. The limit tests join the two levels: oversized
 * documents are encoded, given to a processor, and must leave both its values and its own document
 * as they were.
 */
#include "support/ParameterAccess.h"
#include "plugin/MorvaneProcessor.h"
#include "state/StagedState.h"
#include "state/StateDocument.h"
#include "state/StateReader.h"

#include <gtest/gtest.h>

using testParams::setPlain;
using testParams::snapshot;
using testParams::value;

namespace
{
// Appends children in list order and keeps repeated ids, which the duplicate cases rely on. A void
// value, written {} in the tables, produces a child that has an id but no value property; that is
// a different case from a child that is absent.
juce::ValueTree documentWith (std::initializer_list<std::pair<const char*, juce::var>> children)
{
    juce::ValueTree document ("Parameters");

    for (const auto& [id, value] : children)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (! value.isVoid())
            child.setProperty ("value", value, nullptr);
        document.appendChild (child, nullptr);
    }

    return document;
}

// Encodes with the framework's own writer instead of state::toBytes, so the reader is measured
// against the framework's format and can be given trees that no processor would save.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

} // namespace

// The replace rules, each case applied to a fresh processor whose Feedback is 80.
struct ReplaceCase
{
    const char* name;
    // A function rather than a tree, because a ValueTree is a handle to shared data: the two
    // passes of the test each get a newly built document that the other cannot have altered.
    std::function<juce::ValueTree()> document;
    const char* id;
    float expected;
};

// What ctest and failure messages show for the case.
static void PrintTo (const ReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateReplace : public testing::TestWithParam<ReplaceCase>
{};

// Both ways in follow the same rules: the tree's replace (host restores) and the staged
// application (presets, A/B, undo).
TEST_P (StateReplace, AppliesTheDocument)
{
    const auto& c = GetParam();

    for (const bool staged : { false, true })
    {
        MorvaneProcessor processor;
        // 80 differs from the default of 35, so the table can tell a kept value from a reset one:
        // a missing child must leave 80, a child without a value must give 35.
        setPlain (processor, "Feedback", 80.0f);
        ASSERT_TRUE (staged ? state::applyStaged (processor.getTree(), c.document())
                            : state::applyDocument (processor.getTree(), c.document()));
        EXPECT_NEAR (value (processor, c.id), c.expected, 1.0e-4f) << c.name << (staged ? " (staged)" : "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, StateReplace, testing::Values (
    ReplaceCase { "missing child keeps value", [] { return documentWith ({ { "Mix", 50.0 } }); }, "Feedback", 80.0f },
    ReplaceCase { "child without value gives default", [] { return documentWith ({ { "Feedback", {} } }); }, "Feedback", 35.0f },
    ReplaceCase { "out of range clamps", [] { return documentWith ({ { "Feedback", 500.0 } }); }, "Feedback", 120.0f },
    ReplaceCase { "snaps to the step", [] { return documentWith ({ { "LowCut", 155.0 } }); }, "LowCut", 160.0f },
    ReplaceCase { "later duplicate wins", [] { return documentWith ({ { "Mix", 20.0 }, { "Mix", 70.0 } }); }, "Mix", 70.0f },
    ReplaceCase { "integer value", [] { return documentWith ({ { "Mix", 42 } }); }, "Mix", 42.0f },
    ReplaceCase { "bool value", [] { return documentWith ({ { "Freeze", true } }); }, "Freeze", 1.0f },
    ReplaceCase { "text value reads its leading number", [] { return documentWith ({ { "Mix", "64 percent" } }); }, "Mix", 64.0f },
    ReplaceCase { "NaN value keeps the current value", [] { return documentWith ({ { "Feedback", std::nan ("") } }); }, "Feedback", 80.0f },
    ReplaceCase { "infinite value clamps", [] { return documentWith ({ { "Peak1Freq", -std::numeric_limits<double>::infinity() } }); }, "Peak1Freq", 20.0f }));
// clang-format on

TEST (State, MissingChildIsAddedBackToTheDocument)
{
    MorvaneProcessor processor;
    state::applyDocument (processor.getTree(), documentWith ({ { "Mix", 50.0 } }));
    auto document = processor.getTree().copyState();
    EXPECT_TRUE (document.getChildWithProperty ("id", "Feedback").isValid());
    // One child per parameter: the applied document had just Mix, so the other twenty-nine have to
    // be put back.
    EXPECT_EQ (document.getNumChildren(), 30);
}

TEST (State, UnknownIdsChangeNothing)
{
    MorvaneProcessor processor;
    const auto before = snapshot (processor);
    // Ids are case-sensitive, so \"feedback\" is as unknown as \"Flux\" and its 99 must not reach
    // Feedback.
    state::applyDocument (processor.getTree(), documentWith ({ { "Flux", 3.0 }, { "feedback", 99.0 } }));
    EXPECT_EQ (snapshot (processor), before);
}

// Mend: an invalid document (empty file, garbage, truncation) must neither change a value nor
// leave the tree with a document that can't hold its parameters, or the next save loses them all.
TEST (State, InvalidInputKeepsValuesAndTheNextSaveStillHoldsThem)
{
    MorvaneProcessor processor;
    setPlain (processor, "Feedback", 80.0f);
    setPlain (processor, "Mix", 55.0f);
    const auto before = snapshot (processor);

    auto good = state::toBytes (processor.getTree());
    // No data at all, a lone zero, garbage, and the first half of a real save. The half is the
    // telling one: it starts like a good document, so a reader that applied values as it went
    // would change some before noticing the cut.
    const std::vector<std::vector<uint8_t>> inputs {
        {},
        { 0 },
        { 0xff, 0xfe, 0x01, 0x02 },
        std::vector<uint8_t> (static_cast<const uint8_t*> (good.getData()),
                              static_cast<const uint8_t*> (good.getData()) + good.getSize() / 2),
    };

    for (const auto& bytes : inputs)
    {
        // The same processor takes the inputs one after another, so damage from one would still
        // show in later rounds. For the empty vector, data() may be null with a size of 0.
        processor.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_EQ (snapshot (processor), before) << bytes.size() << " bytes";
    }

    // Starts at the defaults, Feedback 35 and Mix 30, so it can match the snapshot only if the
    // save made after the bad inputs really contains 80 and 55.
    MorvaneProcessor reopened;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (snapshot (reopened), before);
}

TEST (State, HostRoundTripKeepsEveryChangedSetting)
{
    MorvaneProcessor original;
    // The fixed seed gives the same settings on every run, so a failure can be repeated.
    juce::Random random (11);

    for (auto* parameter : original.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    MorvaneProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (snapshot (reopened), snapshot (original));
}

TEST (State, DocumentUsesTheStoredForm)
{
    MorvaneProcessor processor;
    auto bytes = state::toBytes (processor.getTree());
    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (tree.hasType ("Parameters"));
    EXPECT_EQ (tree.getNumChildren(), 30);
    auto child = tree.getChildWithProperty ("id", "LowCut");
    EXPECT_TRUE (child.hasType ("PARAM"));
    // The stored type matters as well as the number: a value written as text or as an integer
    // would fail here.
    EXPECT_TRUE (child.getProperty ("value").isDouble());
    EXPECT_DOUBLE_EQ ((double) child.getProperty ("value"), 150.0);
}

namespace
{
// Every value and gesture a parameter announces, in order.
struct Announcements : juce::AudioProcessorParameter::Listener
{
    // Registers itself by address and holds the parameter by reference, so it must be destroyed
    // before the parameter. Declaring it after the processor in the test ensures that, since
    // locals are destroyed in reverse order.
    explicit Announcements (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~Announcements() override { parameter.removeListener (this); }
    // The value arrives normalised, not in the parameter's own unit.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    std::vector<bool> gestures;
};
} // namespace

// A staged document reaches each parameter once, straight at its final value, as one edit; a
// parameter whose value does not change hears nothing, and an invalid tree changes nothing.
TEST (StagedState, EachChangedParameterMovesOnceAsOneEdit)
{
    MorvaneProcessor processor;
    auto& tree = processor.getTree();
    setPlain (processor, "Mix", 55.0f);
    setPlain (processor, "Feedback", 80.0f);

    // Attached after the two setPlain calls, so the setup itself is not recorded.
    Announcements mix (*tree.getParameter ("Mix")), feedback (*tree.getParameter ("Feedback")),
        delay (*tree.getParameter ("Delay"));

    // Delay appears twice: 100 must be passed over and only the later 400 announced. Feedback
    // repeats its current 80.
    const auto document =
        documentWith ({ { "Mix", 30.0 }, { "Delay", 100.0 }, { "Feedback", 80.0 }, { "Delay", 400.0 } });
    // withValue replaces the document's Mix of 30 with 55, the value Mix already has. This is how
    // one setting can be held while the rest of a document is applied.
    ASSERT_TRUE (state::applyStaged (tree, state::withValue (document, "Mix", 55.0)));

    EXPECT_TRUE (mix.values.empty() && mix.gestures.empty()) << "Mix was kept: it never moves";
    EXPECT_TRUE (feedback.values.empty() && feedback.gestures.empty()) << "an equal value is not set again";
    ASSERT_EQ (delay.values.size(), 1u) << "no intermediate value";
    EXPECT_FLOAT_EQ (tree.getParameter ("Delay")->convertFrom0to1 (delay.values[0]), 400.0f);
    // One gesture start followed by one end, which a host can record as a single edit.
    EXPECT_EQ (delay.gestures, (std::vector<bool> { true, false }));

    const auto before = snapshot (processor);
    EXPECT_FALSE (state::applyStaged (tree, juce::ValueTree()));
    EXPECT_EQ (snapshot (processor), before);
    EXPECT_TRUE (state::stage (tree, state::capture (tree)).empty()) << "a capture restages as no change";
}

// The bounded reader agrees with the framework on well-formed input and refuses malformed input
// without trusting its counts.
TEST (StateReader, ReadsWhatTheFrameworkWrites)
{
    juce::ValueTree tree ("Root");
    tree.setProperty ("int", 7, nullptr);
    // The cast binds before the shift, so the 1 is already 64 bits wide; 2^40 does not fit an int
    // and has to be read back as a 64-bit value.
    tree.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("double", -2.5, nullptr);
    // The characters after \"caf\" take two, three and four bytes in UTF-8, with plain spaces
    // between them, so the multi-byte lengths are all covered.
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8")),
                      nullptr);
    juce::Array<juce::var> array { 1, "two", 3.0 };
    tree.setProperty ("array", array, nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    juce::ValueTree child ("Child");
    child.setProperty ("x", 1, nullptr);
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    tree.appendChild (child, nullptr);

    const auto bytes = bytesOf (tree);
    const auto read = state::readTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (read.isValid());
    // Compares types, properties and children through all levels, so the grandchild and the
    // array's elements count too.
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

namespace
{
// Puts a valid type name, 'P' and its terminator, in front, so the rest starts at the property
// count. Counts and value sizes are the framework's compressed integers: a length byte, then that
// many bytes, low byte first, with the length byte's top bit marking a negative. So { 1, 2 } is 2,
// a lone 0 is zero and { 0x81, 1 } is -1.
std::vector<uint8_t> header (std::initializer_list<uint8_t> rest)
{
    std::vector<uint8_t> bytes { 'P', 0 };
    bytes.insert (bytes.end(), rest);
    return bytes;
}
} // namespace

struct MalformedCase
{
    const char* name;
    // The whole input, type name included. Rows that use header are valid up to the property
    // count, so the fault lies further on; rows about the type name itself spell out their own
    // first bytes.
    std::vector<uint8_t> bytes;
};

static void PrintTo (const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateReaderMalformed : public testing::TestWithParam<MalformedCase>
{};

TEST_P (StateReaderMalformed, GivesAnInvalidTree)
{
    const auto& c = GetParam();
    EXPECT_FALSE (state::readTree (c.bytes.data(), c.bytes.size()).isValid()) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, StateReaderMalformed, testing::Values (
    MalformedCase { "empty type", { 0, 0, 0 } },
    MalformedCase { "no terminator", { 'P', 'a', 'r' } },
    MalformedCase { "huge property count", header ({ 4, 0xff, 0xff, 0xff, 0x7f }) },
    MalformedCase { "huge child count", header ({ 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
    MalformedCase { "negative child count", header ({ 0, 0x81, 1 }) },
    MalformedCase { "oversized compressed int", header ({ 5, 1, 1, 1, 1, 1 }) },
    MalformedCase { "value longer than data", header ({ 1, 1, 'v', 0, 4, 0, 0, 0, 0x7f, 5 }) },
    MalformedCase { "huge array", header ({ 1, 1, 'a', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }) },
    MalformedCase { "truncated double", header ({ 1, 1, 'v', 0, 1, 9, 4, 0, 0 }) },
    MalformedCase { "empty property name", header ({ 1, 1, 0, 1, 2, 2, 0 }) },
    // Text that is not well-formed UTF-8, in a name and in a text value (the framework's own check
    // lets some of these through, and which ones depends on its version).
    MalformedCase { "invalid UTF-8 name", { 0xc3, 0x28, 0, 0, 0 } },
    MalformedCase { "lead byte then ASCII in a text", header ({ 1, 1, 'v', 0, 1, 4, 5, 0xc3, 0x28, 0, 0 }) },
    MalformedCase { "stray continuation byte", header ({ 1, 1, 'v', 0, 1, 3, 5, 0x80, 0, 0 }) },
    MalformedCase { "overlong slash", header ({ 1, 1, 'v', 0, 1, 4, 5, 0xc0, 0xaf, 0, 0 }) },
    MalformedCase { "overlong three-byte form", header ({ 1, 1, 'v', 0, 1, 5, 5, 0xe0, 0x80, 0xaf, 0, 0 }) },
    MalformedCase { "surrogate", header ({ 1, 1, 'v', 0, 1, 5, 5, 0xed, 0xa0, 0x80, 0, 0 }) },
    MalformedCase { "beyond U+10FFFF", header ({ 1, 1, 'v', 0, 1, 6, 5, 0xf4, 0x90, 0x80, 0x80, 0, 0 }) },
    MalformedCase { "sequence cut by the end of the text", header ({ 1, 1, 'v', 0, 1, 4, 5, 0xe2, 0x82, 0, 0 }) },
    MalformedCase { "invalid UTF-8 type name", { 'P', 0xe2, 0x28, 0xa1, 0, 0, 0 } },
    // Counts whose magnitude is beyond the int range; negating 2^31 as an int is undefined.
    MalformedCase { "property count minus 2^31", header ({ 0x84, 0, 0, 0, 0x80, 0 }) },
    MalformedCase { "child count 2^31", header ({ 0, 4, 0, 0, 0, 0x80 }) },
    MalformedCase { "value size minus 2^31", header ({ 1, 1, 'v', 0, 0x84, 0, 0, 0, 0x80, 0 }) },
    // Fixed-width values whose declared size disagrees with their type: read by the type's width,
    // the rest of these would pass for a valid tree.
    MalformedCase { "int declared empty", header ({ 1, 1, 'v', 0, 1, 1, 1, 0, 0, 0, 0, 0 }) },
    MalformedCase { "int declared six bytes", header ({ 1, 1, 'v', 0, 1, 7, 1, 0, 0, 0, 0, 0, 0, 0 }) },
    MalformedCase { "double declared four bytes", header ({ 1, 1, 'v', 0, 1, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) },
    MalformedCase { "true with a payload", header ({ 1, 1, 'v', 0, 1, 3, 2, 0, 0, 0 }) },
    MalformedCase { "array shorter than declared", header ({ 1, 1, 'a', 0, 1, 6, 7, 1, 1, 2, 2, 0, 0, 0, 0 }) }));
// clang-format on

TEST (StateReader, UnknownMarkerAndZeroLengthValuesReadAsEmpty)
{
    // Two properties. u declares 3 bytes, the unknown marker 99 and two more, and the reader has
    // to step over exactly those to find the name z. z declares size 0, so it has not even a
    // marker. The last 0 is the child count.
    auto bytes = header ({ 1, 2, 'u', 0, 1, 3, 99, 1, 2, 'z', 0, 0, 0 });
    const auto tree = state::readTree (bytes.data(), bytes.size());
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (tree.getProperty ("u").isVoid());
    EXPECT_TRUE (tree.getProperty ("z").isVoid());
}

TEST (StateReader, DeepNestingIsRefusedNotRecursedWithoutEnd)
{
    std::vector<uint8_t> bytes;

    // Five bytes make one level: type name T with its terminator, no properties, and a child count
    // of 1 that makes the next five bytes its child. Recursion without a limit would go 100000
    // calls deep and could exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        bytes.insert (bytes.end(), { 'T', 0, 0, 1, 1 });

    bytes.insert (bytes.end(), { 'T', 0, 0, 0 });
    EXPECT_FALSE (state::readTree (bytes.data(), bytes.size()).isValid());

    std::vector<uint8_t> shallow;
    // maxDepth wrapping nodes plus the leaf appended below: the leaf sits maxDepth levels under
    // the root and must still be accepted, so the limit counts the root as level 0.
    for (int i = 0; i < state::maxDepth; ++i)
        shallow.insert (shallow.end(), { 'T', 0, 0, 1, 1 });
    shallow.insert (shallow.end(), { 'T', 0, 0, 0 });
    EXPECT_TRUE (state::readTree (shallow.data(), shallow.size()).isValid());
}

// Found by fuzzing: an empty text value whose marker is the very last byte of the data.
TEST (StateReader, EmptyTextValueAtTheEndOfTheData)
{
    // The value declares one byte, which is the text marker 5, so the text is empty and the data
    // ends where the child count should follow. Refusal is due to that absent count; the complete
    // form differs just by a final 0 and is valid.
    const auto truncated = header ({ 1, 1, 't', 0, 1, 1, 5 });
    EXPECT_FALSE (state::readTree (truncated.data(), truncated.size()).isValid());

    const auto complete = header ({ 1, 1, 't', 0, 1, 1, 5, 0 });
    const auto tree = state::readTree (complete.data(), complete.size());
    ASSERT_TRUE (tree.isValid());
    // An empty text has to stay a string. Reading it as void would pass the isEmpty check below as
    // well.
    EXPECT_TRUE (tree.getProperty ("t").isString());
    EXPECT_TRUE (tree.getProperty ("t").toString().isEmpty());
}

// Found by fuzzing: a repeated name whose values are empty byte blocks, bare or inside arrays.
// The last value wins and the name keeps its first place, as in the framework's own reader.
TEST (StateReader, RepeatedNameKeepsItsPlaceAndTheLastValue)
{
    // clang-format off
    const auto bytes = header ({ 1, 6,
                                 'a', 0, 1, 6, 7, 1, 1, 1, 1, 8,
                                 'b', 0, 1, 1, 8,
                                 'a', 0, 1, 6, 7, 1, 1, 1, 1, 8,
                                 'c', 0, 1, 5, 1, 1, 0, 0, 0,
                                 'b', 0, 1, 1, 8,
                                 'c', 0, 1, 5, 1, 2, 0, 0, 0,
                                 0 });
    // clang-format on
    const auto tree = state::readTree (bytes.data(), bytes.size());
    ASSERT_TRUE (tree.isValid());
    // Six properties are declared under three names, in the order a, b, a, c, b, c. Replacing in
    // place leaves a, b, c; removing and appending again would leave a, b, c in this input only by
    // the order of last use.
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "a");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "b");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "c");
    ASSERT_EQ (tree["a"].size(), 1);
    // The block has no bytes, yet it must read as binary data and not as void.
    EXPECT_TRUE (tree["a"][0].isBinaryData());
    EXPECT_TRUE (tree["b"].isBinaryData());
    // c is written as 1 and then as 2, so 2 shows that the later value was kept.
    EXPECT_EQ ((int) tree["c"], 2);
}

// Limits that no real document comes near (ours is a root with 30 children of two properties):
// past any of them the whole input is refused and nothing changes, however cheap it would be to
// read, because applying it and saving it again with every project would not be. Each document
// also sets "Feedback", so an accepted one would show.
namespace
{
// 99 differs from the default of 35 and from the 80 set before a refused load, so the value tells
// whether the document was applied.
juce::ValueTree withFeedback99()
{
    return documentWith ({ { "Feedback", 99.0 } });
}

juce::ValueTree manyProperties (int count)
{
    // The root starts without properties, and the numbered names are distinct, so it ends up with
    // exactly count of them. A repeated name would overwrite instead of adding.
    auto document = withFeedback99();
    for (int i = 0; i < count; ++i)
        document.setProperty ("p" + juce::String (i), i, nullptr);
    return document;
}

juce::ValueTree manyChildren (int count)
{
    auto document = withFeedback99();
    // Starts at the number already there, so the Feedback child is included in count: for 5, four
    // X nodes are added.
    for (int i = document.getNumChildren(); i < count; ++i)
        document.appendChild (juce::ValueTree ("X"), nullptr);
    return document;
}

// Children of the root, each with grandchildren and properties of its own.
juce::ValueTree families (int count, int grandchildren, int properties)
{
    // The root and its Feedback child make 2 nodes, and Feedback's id and value make 2 values. The
    // totals are thus 2 + count * (1 + grandchildren) nodes and 2 + count * properties values: 3
    // families of 4 grandchildren give 17 nodes. The table solves these for count, hence its
    // (maxNodes - 2) / 5 and (maxValues - 2) / 60, and one more family goes over. To test the
    // totals alone, count + 1 must stay within maxChildrenPerNode.
    auto document = withFeedback99();
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree family ("F");
        for (int k = 0; k < grandchildren; ++k)
            family.appendChild (juce::ValueTree ("G"), nullptr);
        for (int k = 0; k < properties; ++k)
            family.setProperty ("v" + juce::String (k), k, nullptr);
        document.appendChild (family, nullptr);
    }
    return document;
}

juce::ValueTree longText (size_t bytes)
{
    auto document = withFeedback99();
    // An x is one byte in UTF-8. Names, sizes and the Feedback child add fewer than 100 bytes, so
    // a text of maxBytes - 100 fits, while one of maxBytes is pushed over the limit by the rest of
    // the document.
    document.setProperty ("note", juce::String::repeatedString ("x", (int) bytes), nullptr);
    return document;
}
} // namespace

struct LimitCase
{
    const char* name;
    // Functions, so these large trees are built when a case runs and not while the table is being
    // registered.
    std::function<juce::ValueTree()> within, beyond;
};

static void PrintTo (const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateReaderLimits : public testing::TestWithParam<LimitCase>
{};

TEST_P (StateReaderLimits, RefusesADocumentPastTheLimitAndChangesNothing)
{
    const auto& c = GetParam();

    const auto accepted = bytesOf (c.within());
    MorvaneProcessor reader;
    reader.setStateInformation (accepted.getData(), (int) accepted.getSize());
    // Guards the second half of the test: a reader that refused everything would pass the checks
    // there, but would leave Feedback at its default here.
    EXPECT_EQ (value (reader, "Feedback"), 99.0f) << c.name << ": the largest accepted document";

    const auto refused = bytesOf (c.beyond());
    MorvaneProcessor processor;
    setPlain (processor, "Feedback", 80.0f);
    const auto before = snapshot (processor);
    const auto documentBefore = state::toBytes (processor.getTree());

    processor.setStateInformation (refused.getData(), (int) refused.getSize());
    EXPECT_EQ (snapshot (processor), before) << c.name;
    // Compares the saved bytes as well, because extra properties or children could end up in the
    // processor's document without moving a single parameter, and would then be saved again.
    EXPECT_EQ (state::toBytes (processor.getTree()), documentBefore) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, StateReaderLimits, testing::Values (
    LimitCase { "properties on one node", [] { return manyProperties (state::maxPropertiesPerNode); },
                [] { return manyProperties (state::maxPropertiesPerNode + 1); } },
    LimitCase { "children of one node", [] { return manyChildren (state::maxChildrenPerNode); },
                [] { return manyChildren (state::maxChildrenPerNode + 1); } },
    LimitCase { "nodes in all", [] { return families ((state::maxNodes - 2) / 5, 4, 0); },
                [] { return families ((state::maxNodes - 2) / 5 + 1, 4, 0); } },
    LimitCase { "values in all", [] { return families ((state::maxValues - 2) / 60, 0, 60); },
                [] { return families ((state::maxValues - 2) / 60 + 1, 0, 60); } },
    LimitCase { "bytes in all", [] { return longText (state::maxBytes - 100); },
                [] { return longText (state::maxBytes); } }));
// clang-format on
