#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// The framework's accessibility terms in AT-SPI 2's: roles, states and action names. The numbers
// are the protocol's (its role and state enumerations), fixed since AT-SPI 2.0.
namespace accessibility::atspi
{
constexpr const char* accessiblePrefix = "/org/a11y/atspi/accessible/";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";
constexpr const char* registryName = "org.a11y.atspi.Registry";

enum Role : juce::uint32
{
    roleInvalid = 0,
    roleCheckBox = 7,
    roleComboBox = 11,
    roleDialog = 16,
    roleFrame = 23,
    roleImage = 27,
    roleLabel = 29,
    roleList = 31,
    roleListItem = 32,
    roleMenu = 33,
    roleMenuBar = 34,
    roleMenuItem = 35,
    rolePanel = 39,
    rolePopupMenu = 41,
    roleProgressBar = 42,
    rolePushButton = 43,
    roleRadioButton = 44,
    roleScrollBar = 48,
    roleSlider = 51,
    roleTable = 55,
    roleTableCell = 56,
    roleTableColumnHeader = 57,
    roleTree = 65,
    roleToggleButton = 62,
    roleToolTip = 64,
    roleWindow = 69,
    roleApplication = 75,
    roleEntry = 79,
    roleLink = 88,
    roleTableRow = 90,
    roleTreeItem = 91,
    rolePushButtonMenu = 129, // since AT-SPI 2.46
};

enum State : int
{
    stateActive = 1,
    stateChecked = 4,
    stateCollapsed = 5,
    stateEditable = 7,
    stateEnabled = 8,
    stateExpandable = 9,
    stateExpanded = 10,
    stateFocusable = 11,
    stateFocused = 12,
    stateModal = 16,
    stateMultiSelectable = 18,
    stateSelectable = 22,
    stateSelected = 23,
    stateSensitive = 24,
    stateShowing = 25,
    stateSingleLine = 26,
    stateVisible = 30,
    stateCheckable = 41,
    stateReadOnly = 43,
};

// The state names AT-SPI's StateChanged events carry, by state number ("" where we send none).
const char* stateName (int state);

// A set of states as the protocol sends it: two 32-bit words.
struct StateSet
{
    juce::uint64 bits = 0;

    void add (int state) { bits |= (juce::uint64 { 1 } << state); }
    bool has (int state) const { return (bits >> state) & 1; }
    std::array<juce::uint32, 2> words() const { return { (juce::uint32) bits, (juce::uint32) (bits >> 32) }; }
};

// The role a screen reader is told for a handler; a window directly under the application is a
// frame or a dialog, and a button that stays on or off is a toggle button (the framework calls
// such a text or picture button a button that is checkable).
Role roleOf (const juce::AccessibilityHandler&, bool topLevel);
juce::String roleName (Role);

// Everything a screen reader can tell about a handler's state.
StateSet statesOf (const juce::AccessibilityHandler&, bool topLevelActive);

// The framework's actions a handler offers, in a fixed order, with the protocol's names for them.
struct ActionName
{
    juce::AccessibilityActionType type;
    const char* name;
    const char* description;
};
std::vector<ActionName> actionsOf (const juce::AccessibilityHandler&);
} // namespace accessibility::atspi
