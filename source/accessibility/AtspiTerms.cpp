/*
 * Translates what a JUCE accessibility handler reports into AT-SPI roles, states and actions, and
 * gives the texts that go with the role and state numbers. The role, state and action translations
 * read the handler afresh on each call and keep nothing between calls, so their answers hold only
 * for that moment. Roles and states are worked out as numbers first, and separate lookups turn a
 * number into its text. The numbers come from the enumerations in the header, so a value added
 * there needs its case here too, or it falls to a default.
 */
#include "accessibility/AtspiTerms.h"

namespace accessibility::atspi
{
// Every result is a string literal, so the pointer stays valid and the caller never frees it. A
// number without a case gives an empty string rather than nullptr.
const char* stateName (int state)
{
    switch (state)
    {
        case stateActive: return "active";
        case stateChecked: return "checked";
        case stateCollapsed: return "collapsed";
        case stateEditable: return "editable";
        case stateEnabled: return "enabled";
        case stateExpandable: return "expandable";
        case stateExpanded: return "expanded";
        case stateFocusable: return "focusable";
        case stateFocused: return "focused";
        case stateModal: return "modal";
        case stateMultiSelectable: return "multiselectable";
        case stateSelectable: return "selectable";
        case stateSelected: return "selected";
        case stateSensitive: return "sensitive";
        case stateShowing: return "showing";
        case stateSingleLine: return "single-line";
        case stateVisible: return "visible";
        case stateCheckable: return "checkable";
        case stateReadOnly: return "read-only";
        default: return "";
    }
}

// The first match wins, so the order of the tests matters: button traits, then top-level windows,
// then the plain role table.
Role roleOf (const juce::AccessibilityHandler& handler, bool topLevel)
{
    using R = juce::AccessibilityRole;
    const auto role = handler.getRole();

    // Checkable is tested before expandable, so a button that is both is told as a toggle button.
    // Only a button that is neither gets past these two tests.
    if (role == R::button && handler.getCurrentState().isCheckable())
        return roleToggleButton;
    // The framework has no role for a button that opens a menu; such a button says it expands.
    if (role == R::button && handler.getCurrentState().isExpandable())
        return rolePushButtonMenu;

    // A top-level handler with any other role is told as a frame. An unspecified role, for
    // example, gives a frame here but a panel when nested, and a popup menu is a window here but a
    // menu when nested.
    if (topLevel)
    {
        if (role == R::dialogWindow)
            return roleDialog;
        if (role == R::popupMenu)
            return roleWindow;
        if (role == R::tooltip)
            return roleToolTip;
        return roleFrame;
    }

    switch (role)
    {
        case R::button: return rolePushButton;
        case R::toggleButton: return roleToggleButton;
        case R::radioButton: return roleRadioButton;
        case R::comboBox: return roleComboBox;
        case R::image: return roleImage;
        case R::slider: return roleSlider;
        case R::label:
        case R::staticText: return roleLabel;
        case R::editableText: return roleEntry;
        case R::menuItem: return roleMenuItem;
        case R::menuBar: return roleMenuBar;
        case R::popupMenu: return roleMenu;
        case R::table: return roleTable;
        case R::tableHeader:
        case R::column: return roleTableColumnHeader;
        case R::row: return roleTableRow;
        case R::cell: return roleTableCell;
        case R::hyperlink: return roleLink;
        case R::list: return roleList;
        case R::listItem: return roleListItem;
        case R::tree: return roleTree;
        case R::treeItem: return roleTreeItem;
        case R::progressBar: return roleProgressBar;
        case R::dialogWindow: return roleDialog;
        case R::window:
        case R::splashScreen: return roleWindow;
        case R::scrollBar: return roleScrollBar;
        case R::tooltip: return roleToolTip;
        // These three would reach the default anyway; any role without a case also becomes a
        // panel, so the function never returns roleInvalid.
        case R::group:
        case R::ignored:
        case R::unspecified:
        default: return rolePanel;
    }
}

// Covers more than roleOf() returns: check box, popup menu and application are named here though
// roleOf() never yields them. A number outside the enumeration reads as "unknown".
juce::String roleName (Role role)
{
    switch (role)
    {
        case roleCheckBox: return "check box";
        case roleComboBox: return "combo box";
        case roleDialog: return "dialog";
        case roleFrame: return "frame";
        case roleImage: return "image";
        case roleLabel: return "label";
        case roleList: return "list";
        case roleListItem: return "list item";
        case roleMenu: return "menu";
        case roleMenuBar: return "menu bar";
        case roleMenuItem: return "menu item";
        case rolePanel: return "panel";
        case rolePopupMenu: return "popup menu";
        case roleProgressBar: return "progress bar";
        case rolePushButton: return "push button";
        case roleRadioButton: return "radio button";
        case roleScrollBar: return "scroll bar";
        case roleSlider: return "slider";
        case roleTable: return "table";
        case roleTableCell: return "table cell";
        case roleTableColumnHeader: return "table column header";
        case roleTree: return "tree";
        case roleToggleButton: return "toggle button";
        case roleToolTip: return "tool tip";
        case roleWindow: return "window";
        case roleApplication: return "application";
        case roleEntry: return "entry";
        case roleLink: return "link";
        case roleTableRow: return "table row";
        case roleTreeItem: return "tree item";
        case rolePushButtonMenu: return "push button menu";
        case roleInvalid:
        default: return "unknown";
    }
}

// Combines two sources, the component itself and the handler's own state. The result is a bit set:
// enabled (8) and sensitive (24) alone give a first word of 0x01000100, while checkable (41) lands
// in the second word as bit 9.
StateSet statesOf (const juce::AccessibilityHandler& handler, bool topLevelActive)
{
    StateSet states;
    const auto& component = handler.getComponent();
    const auto state = handler.getCurrentState();

    // JUCE counts a component as enabled only if its parents are too, so disabling a parent clears
    // both states for everything inside it.
    if (component.isEnabled())
    {
        states.add (stateEnabled);
        states.add (stateSensitive);
    }
    // Visible is the component's own flag, while showing also needs its parents to be visible. A
    // control in a hidden panel can therefore be visible without showing.
    if (component.isVisible())
        states.add (stateVisible);
    if (component.isShowing())
        states.add (stateShowing);
    if (topLevelActive)
        states.add (stateActive);
    // With false, a modal component still counts when another modal one is in front of it.
    if (component.isCurrentlyModal (false))
        states.add (stateModal);

    // Each pair is tested on its own, so an unchecked but checkable control gets checkable without
    // checked. All pairs read the one state taken above.
    const std::pair<bool, int> flags[] = {
        { state.isFocusable(), stateFocusable },   { state.isFocused(), stateFocused },
        { state.isCheckable(), stateCheckable },   { state.isChecked(), stateChecked },
        { state.isSelectable(), stateSelectable }, { state.isSelected(), stateSelected },
        { state.isExpandable(), stateExpandable }, { state.isExpanded(), stateExpanded },
        { state.isCollapsed(), stateCollapsed },   { state.isMultiSelectable(), stateMultiSelectable },
    };
    for (auto [set, bit] : flags)
        if (set)
            states.add (bit);

    // The text interface decides first, and the value interface is asked only when there is none.
    // A writable text field is thus never marked read-only because of its value, and editable and
    // read-only never appear together.
    if (auto* text = handler.getTextInterface())
    {
        if (text->isReadOnly())
            states.add (stateReadOnly);
        else
        {
            states.add (stateEditable);
            states.add (stateSingleLine);
        }
    }
    else if (auto* value = handler.getValueInterface(); value != nullptr && value->isReadOnly())
    {
        states.add (stateReadOnly);
    }

    return states;
}

std::vector<ActionName> actionsOf (const juce::AccessibilityHandler& handler)
{
    using A = juce::AccessibilityActionType;
    // The order of this table is the order of the result, and AT-SPI clients pick an action by its
    // index. Reordering the rows would change which action an index means.
    static const ActionName known[] = {
        { A::press, "click", "Presses the control" },
        { A::toggle, "toggle", "Switches the control on or off" },
        { A::showMenu, "showMenu", "Opens the control's menu" },
        { A::focus, "setFocus", "Gives the control the keyboard focus" },
    };

    // Actions not offered leave no gap: a handler with only toggle and focus gives toggle at 0 and
    // setFocus at 1. A handler offering none of them gives an empty list.
    std::vector<ActionName> offered;
    for (const auto& action : known)
        if (handler.getActions().contains (action.type))
            offered.push_back (action);
    return offered;
}
} // namespace accessibility::atspi
