#include "accessibility/AtspiTerms.h"
#include "accessibility/ObjectTable.h"
#include "support/Gui.h"

#include <gtest/gtest.h>

// What a screen reader holds is a path: it must keep naming the same control while the control
// lives, and name nothing once it has gone. The framework gives a component a handler only inside
// a real window, so these run on a display (tests/CMakeLists.txt gives them a virtual one).
class ObjectTableTest : public GuiTest
{
protected:
    void SetUp() override
    {
        if (! gui::hasScreen())
            GTEST_SKIP() << "no display";
    }

    // A window of its own on the desktop, as a plug-in's window or a dialog is.
    struct Shown
    {
        explicit Shown (juce::Component& c) : component (c)
        {
            component.addToDesktop (0);
            component.setVisible (true);
            gui::pump();
        }
        ~Shown() { component.removeFromDesktop(); }
        juce::Component& component;
    };

    struct Window : juce::Component
    {
        Window()
        {
            setFocusContainerType (FocusContainerType::focusContainer);
            for (auto* c : std::initializer_list<juce::Component*> { &knob, &toggle, &push })
                addAndMakeVisible (c);
            knob.setTitle ("Feedback");
            knob.setRange (0.0, 120.0, 0.1);
            toggle.setClickingTogglesState (true);
            setSize (300, 200);
            // The framework leaves out of the tree what lies outside its parent.
            knob.setBounds (10, 10, 80, 80);
            toggle.setBounds (100, 10, 80, 30);
            push.setBounds (190, 10, 80, 30);
        }

        juce::Slider knob;
        juce::TextButton toggle { "SYNC" }, push { "TAP" };
    };

    accessibility::ObjectTable table { "Morvane" };
};

TEST_F (ObjectTableTest, PathsNameTheSameHandlerUntilItsComponentGoes)
{
    Window window;
    Shown shown (window);

    auto* knob = window.knob.getAccessibilityHandler();
    ASSERT_NE (knob, nullptr);
    const auto path = table.pathOf (*knob);
    EXPECT_EQ (table.pathOf (*knob), path);
    EXPECT_EQ (table.find (path), knob);
    EXPECT_NE (table.pathOf (*window.toggle.getAccessibilityHandler()), path);

    for (const auto* wrong : { "/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/12x", "/elsewhere/1",
                               "/org/a11y/atspi/accessible/99999", "/org/a11y/atspi/accessible/root" })
        EXPECT_EQ (table.find (wrong), nullptr) << wrong;

    // Only the form the table writes names the object: no leading zeros, nothing that wraps round
    // past an int to the same number.
    const auto number = path.fromLastOccurrenceOf ("/", false, false).getLargeIntValue();
    for (const auto& alias : { "/org/a11y/atspi/accessible/0" + juce::String (number),
                               "/org/a11y/atspi/accessible/" + juce::String (number + (1ll << 32)) })
        EXPECT_EQ (table.find (alias), nullptr) << alias;
    for (const auto* wrong : { "/org/a11y/atspi/accessible/0" })
        EXPECT_EQ (table.find (wrong), nullptr) << wrong;

    // A control that has gone is found no more, before and after the table forgets it.
    auto extra = std::make_unique<juce::Slider>();
    window.addAndMakeVisible (*extra);
    const auto extraPath = table.pathOf (*extra->getAccessibilityHandler());
    ASSERT_NE (table.find (extraPath), nullptr);
    extra = nullptr;
    EXPECT_EQ (table.find (extraPath), nullptr);
    table.prune();
    EXPECT_EQ (table.find (extraPath), nullptr);
    EXPECT_EQ (table.find (path), knob);
}

TEST_F (ObjectTableTest, WindowsAreTheDesktopsComponentsAndControlsHangFromThem)
{
    Window window;
    EXPECT_TRUE (table.windows().empty());
    Shown shown (window);

    const auto windows = table.windows();
    auto* top = window.getAccessibilityHandler();
    ASSERT_EQ (windows, std::vector<juce::AccessibilityHandler*> { top });
    EXPECT_TRUE (accessibility::ObjectTable::isWindow (*top));
    EXPECT_FALSE (accessibility::ObjectTable::isWindow (*window.knob.getAccessibilityHandler()));
    EXPECT_EQ (accessibility::atspi::roleOf (*top, true), accessibility::atspi::roleFrame);
    EXPECT_EQ (table.indexInParent (*top), 0);

    const auto children = table.childrenOf (*top);
    ASSERT_EQ (children.size(), 3u);
    EXPECT_EQ (children[1], window.toggle.getAccessibilityHandler());
    EXPECT_EQ (table.indexInParent (*children[1]), 1);

    // The framework calls a text button that stays on or off a checkable button: a toggle button.
    const std::pair<juce::Component*, accessibility::atspi::Role> roles[] = {
        { &window.knob, accessibility::atspi::roleSlider },
        { &window.toggle, accessibility::atspi::roleToggleButton },
        { &window.push, accessibility::atspi::rolePushButton },
    };
    for (auto [component, role] : roles)
        EXPECT_EQ (accessibility::atspi::roleOf (*component->getAccessibilityHandler(), false), role)
            << component->getTitle();

    window.toggle.setToggleState (true, juce::dontSendNotification);
    const auto states = accessibility::atspi::statesOf (*window.toggle.getAccessibilityHandler(), false);
    EXPECT_TRUE (states.has (accessibility::atspi::stateChecked));
    EXPECT_TRUE (states.has (accessibility::atspi::stateCheckable));
    EXPECT_TRUE (states.has (accessibility::atspi::stateEnabled));

    window.toggle.setEnabled (false);
    EXPECT_FALSE (accessibility::atspi::statesOf (*window.toggle.getAccessibilityHandler(), false)
                      .has (accessibility::atspi::stateEnabled));
}
