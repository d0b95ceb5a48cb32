/*
 * Turns mouse and key input into parameter writes, each wrapped in a change gesture, and draws the
 * dots from values read back out of the parameters. A press picks a target and opens its gestures,
 * drags write normalised values, and endDrag closes what the press opened. After each of its own
 * edits the pad calls refresh, which compares the parameters with the values last shown, so local
 * edits and outside changes move a dot by the same path. Peak handles cache a pixel position,
 * while cut handles work theirs out from the shown value whenever it is needed.
 */
#include "components/XYPad.h"
#include "engine/ExactCompare.h"

#include "components/BandHandles.h"
#include "components/ControlKeys.h"
#include "components/EqAxes.h"
#include "components/Look.h"

namespace
{
// The centre lies half a diameter in from each side: diameter 8 at (100, 50) gives a square from
// (96, 46) to (104, 54).
juce::Rectangle<float> ring (juce::Point<float> centre, float diameter)
{
    return { centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter };
}

// The comparison is strict, so a pointer exactly 9 pixels away misses.
bool hits (juce::Point<float> handle, juce::Point<float> mouse)
{
    return handle.getDistanceFrom (mouse) < XYPad::hitRadius;
}
} // namespace

// The callback captures this, so a handle must stay at one address; the pad therefore holds its
// handles by unique_ptr.
XYPad::XYPadHandle::XYPadHandle (XYPad& ownerToUse, juce::RangedAudioParameter& horizontal,
                                 juce::RangedAudioParameter& vertical)
    : owner (ownerToUse),
      horizontalParameter (horizontal),
      verticalParameter (vertical),
      prmChangedCallback ([this] {
          // Remembering the values here is what lets refresh skip a handle that has not moved. The
          // vertical axis is flipped because y grows downwards: at height 200, a value of 0.75
          // lands at y = 50.
          shown = { horizontalParameter.getValue(), verticalParameter.getValue() };
          const auto w = (float) owner.getWidth(), h = (float) owner.getHeight();
          position.x = shown.first * w;
          position.y = h - shown.second * h;
          owner.repaint();
      })
{
}

XYPad::XYPad (const std::vector<ParameterPair>& peakParameters)
{
    // Lets the rings around a dot on the edge reach past the pad's bounds.
    setPaintingIsUnclipped (true);
    setWantsKeyboardFocus (true);

    // An incomplete pair is left out, so peak indices count the handles made, not the pairs passed
    // in.
    for (const auto& [horizontal, vertical] : peakParameters)
        if (horizontal != nullptr && vertical != nullptr)
            handles.push_back (std::make_unique<XYPadHandle> (*this, *horizontal, *vertical));
}

XYPad::~XYPad()
{
    endDrag();
}

void XYPad::endDrag()
{
    if (draggedCutHandle >= 0)
        cutHandles[(size_t) draggedCutHandle].parameter.endChangeGesture();

    if (activeHandle != nullptr)
    {
        activeHandle->horizontalParameter.endChangeGesture();
        activeHandle->verticalParameter.endChangeGesture();
    }

    // Forgetting both handles makes a second call harmless: mouseDown, mouseUp and the destructor
    // all come here, and a gesture must not be ended twice.
    draggedCutHandle = -1;
    activeHandle = nullptr;
}

void XYPad::addCutHandle (juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return;

    cutHandles.push_back ({ *parameter, parameter->getValue() });
    repaint();
}

void XYPad::refresh()
{
    // A new handle's shown pair is -1, -1, outside the normalised range, so its first refresh
    // places it.
    for (auto& handle : handles)
        if (handle->shown != std::pair { handle->horizontalParameter.getValue(), handle->verticalParameter.getValue() })
            handle->prmChangedCallback();

    for (auto& cut : cutHandles)
    {
        // Storing the new value is enough to move a cut handle, since positionOf derives its place
        // from it at each use.
        if (const auto now = cut.parameter.getValue(); ! fp::equal (now, cut.shown))
        {
            cut.shown = now;
            repaint();
        }
    }
}

juce::Point<float> XYPad::cutHandlePosition (float hz, float width, float height)
{
    // The frequency is held to the axis before the mapping and x is held to the width after it.
    // The line is fixed at three quarters of the height, y = 150 in a pad 200 high.
    const auto clampedHz =
        hz < (float) eqaxis::lowestHz ? (float) eqaxis::lowestHz : std::min (hz, (float) eqaxis::highestHz);
    const auto x = (float) eqaxis::xForFrequency (clampedHz, width);
    return { juce::jlimit (0.0f, width, x), 0.75f * height };
}

juce::Point<float> XYPad::positionOf (const CutHandle& cut) const
{
    return cutHandlePosition (cut.parameter.convertFrom0to1 (cut.shown), (float) getWidth(), (float) getHeight());
}

void XYPad::setNotifying (juce::RangedAudioParameter& parameter, float normalised)
{
    // A drag may leave the pad: at x = 440 in a width of 400 the share is 1.1, which is written as
    // 1.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void XYPad::resized()
{
    // Peak positions are in pixels, so a new size makes them stale though no parameter changed;
    // refresh would skip them.
    for (auto& handle : handles)
        handle->prmChangedCallback();
}

XYPad::MenuTarget XYPad::targetAt (juce::Point<float> m) const
{
    // Cuts are tested before peaks, as in mouseDown, so where two handles overlap the menu and a
    // drag pick the same one.
    for (const auto& cut : cutHandles)
        if (hits (positionOf (cut), m))
            return { &cut.parameter, -1 };

    for (size_t i = 0; i < handles.size(); ++i)
        if (hits (handles[i]->position, m.roundToInt().toFloat()))
            return { nullptr, (int) i };

    return {};
}

void XYPad::mouseDown (const juce::MouseEvent& e)
{
    // A new press never continues an old drag: a press that hits nothing edits nothing.
    endDrag();
    const auto m = e.position;

    // Kept until the button is released, so that mouseDrag ignores a right-click's movement. With
    // no onMenu set, a right press goes on to drag like a left one.
    menuClick = e.mods.isPopupMenu() && onMenu != nullptr;
    if (menuClick)
    {
        // The peak is selected before the menu is built, so the menu already sees the new
        // selection.
        const auto target = targetAt (m);
        if (target.peak >= 0)
            selectPeak (target.peak);
        onMenu (target);
        return;
    }

    for (size_t i = 0; i < cutHandles.size(); ++i)
    {
        if (hits (positionOf (cutHandles[i]), m))
        {
            draggedCutHandle = (int) i;
            cutHandles[i].parameter.beginChangeGesture();
            repaint();
            return;
        }
    }

    const auto pixel = e.getPosition().toFloat();

    for (size_t i = 0; i < handles.size(); ++i)
    {
        auto& handle = *handles[i];
        if (! hits (handle.position, pixel))
            continue;

        activeHandle = &handle;
        // Both gestures stay open together for the whole drag, though it may move just one value;
        // overlapping gestures merge into one undo step.
        handle.horizontalParameter.beginChangeGesture();
        handle.verticalParameter.beginChangeGesture();
        // Starts the pointer rings on the dot itself, until the first drag moves them to the
        // mouse.
        lastPosition = handle.position;

        // The band is the handle's own: two bands at one frequency stay two bands.
        selectedHandleIndex = (int) i;
        if (onSelect)
            onSelect ((int) i);

        repaint();
        return;
    }
}

void XYPad::mouseDrag (const juce::MouseEvent& e)
{
    if (menuClick)
        return;

    const auto m = e.position;
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (draggedCutHandle >= 0)
    {
        // The share of the width goes through the octave axis to Hz and then into the parameter's
        // own range, because the handle is drawn on that axis. Peaks below use the share directly,
        // as their callback does.
        const auto a = juce::jlimit (0.0f, 1.0f, m.x / w);
        const auto hz = (float) eqaxis::frequencyAt (a);
        auto& parameter = cutHandles[(size_t) draggedCutHandle].parameter;
        setNotifying (parameter, parameter.convertTo0to1 (hz));
    }
    else if (activeHandle != nullptr)
    {
        setNotifying (activeHandle->horizontalParameter, m.x / w);
        setNotifying (activeHandle->verticalParameter, 1.0f - m.y / h);
        lastPosition = m;
    }
    else
    {
        return;
    }

    // The pad's own edits show at once, without waiting for the window's timer.
    refresh();
    repaint();
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    menuClick = false;
    endDrag();
    repaint();
}

void XYPad::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    // The second press's drag was closed by mouseUp before this runs, so the reset is a gesture of
    // its own and not nested in a drag.
    auto reset = [this] (juce::RangedAudioParameter& parameter, float normalised) {
        parameter.beginChangeGesture();
        setNotifying (parameter, normalised);
        parameter.endChangeGesture();
        refresh();
    };

    for (auto& cut : cutHandles)
    {
        if (hits (positionOf (cut), e.position))
        {
            reset (cut.parameter, cut.parameter.getDefaultValue());
            return;
        }
    }

    // The drag that the double-click's first press began has ended: find the peak under it again.
    for (auto& handle : handles)
        if (hits (handle->position, e.getPosition().toFloat()))
            return reset (handle->verticalParameter, 0.5f);
}

void XYPad::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xfffafbfb));
    for (auto& handle : handles)
        g.fillEllipse (ring (handle->position, 8.0f));

    // The two pale rings follow the pointer while the green one stays with the dot. They part when
    // the pointer leaves the pad, because the parameter stops at its limit.
    if (activeHandle != nullptr)
    {
        g.setColour (juce::Colour (0xfffafbfb));
        g.drawEllipse (ring (lastPosition, 4.5f), 1.0f);
        g.setColour (juce::Colour (0xffe6e7e7));
        g.drawEllipse (ring (lastPosition, 13.5f), 8.0f);
        g.setColour (juce::Colour (0xff2ad663));
        g.drawEllipse (ring (activeHandle->position, 18.0f), 3.0f);
    }

    for (size_t i = 0; i < cutHandles.size(); ++i)
    {
        const auto p = positionOf (cutHandles[i]);
        g.setColour (juce::Colour (0xb2eda119));
        g.fillEllipse (ring (p, 14.0f));

        if ((int) i == draggedCutHandle)
            g.drawEllipse (ring (p, 18.0f), 3.0f);
    }

    // The selection mark, last so it sits on top; an index outside the handles marks nothing.
    if (selectedHandleIndex < 0 || selectedHandleIndex >= (int) handles.size())
        return;

    const auto selected = handles[(size_t) selectedHandleIndex]->position;
    g.setColour (juce::Colour (0xbf2ad563));
    g.drawEllipse (ring (selected, 13.5f), 5.0f);
    g.setColour (juce::Colour (0xffd2d3d3));
    g.drawEllipse (ring (selected, 9.0f), 5.0f);

    if (ControlKeys::showsFocus (*this))
    {
        g.setColour (juce::Colour (Look::focusColour));
        g.drawEllipse (ring (selected, 24.0f), 2.0f);
    }
}

juce::String XYPad::peakName (int index)
{
    return "Band " + juce::String (index + 1);
}

juce::String XYPad::frequencyText (const juce::RangedAudioParameter& cut)
{
    return cut.getCurrentValueAsText() + " Hz";
}

juce::String XYPad::peakValueText (const XYPadHandle& handle)
{
    return frequencyText (handle.horizontalParameter) + ", " + handle.verticalParameter.getCurrentValueAsText() + " dB";
}

std::unique_ptr<juce::AccessibilityHandler> XYPad::createAccessibilityHandler()
{
    // Without handles there is no parameter for the slider interface to refer to, so the pad is
    // announced as a plain group.
    if (handles.empty())
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);

    // Evaluated at each query, so one handler follows later selections, and clamped because
    // selectedHandleIndex is public and may be out of range.
    auto selected = [this] { return juce::jlimit (0, (int) handles.size() - 1, selectedHandleIndex); };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<HandleValue> (
            [this, selected]() -> juce::RangedAudioParameter& {
                return handles[(size_t) selected()]->horizontalParameter;
            },
            [this, selected] {
                return peakName (selected()) + ", " + peakValueText (*handles[(size_t) selected()]);
            }) });
}

void XYPad::selectPeak (int index)
{
    if (index < 0 || index >= (int) handles.size())
        return;

    // Set before the callback, so a listener that reads the index finds the new one.
    selectedHandleIndex = index;
    if (onSelect)
        onSelect (index);
    repaint();
}

void XYPad::movePeak (int index, float across, float up)
{
    if (index < 0 || index >= (int) handles.size())
        return;

    auto& handle = *handles[(size_t) index];
    for (auto [parameter, share] :
         { std::pair { &handle.horizontalParameter, across }, std::pair { &handle.verticalParameter, up } })
    {
        // A sideways move must not open a gesture on the vertical parameter, nor the other way
        // round.
        if (fp::equal (share, 0.0f))
            continue;

        parameter->beginChangeGesture();
        setNotifying (*parameter, parameter->getValue() + share);
        parameter->endChangeGesture();
    }

    refresh();
}

bool XYPad::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isAltDown() || handles.empty())
        return false;

    const auto count = (int) handles.size();
    const auto code = key.getKeyCode();

    // With three handles this accepts '1' to '3'; '4' matches nothing further down and is returned
    // as unused.
    if (code >= '1' && code < '1' + count)
    {
        selectPeak (code - '1');
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Wraps round: with three handles, index 2 gives (2 + 1) % 3 = 0.
        selectPeak ((juce::jlimit (0, count - 1, selectedHandleIndex) + 1) % count);
        return true;
    }

    const auto share = mods.isShiftDown() ? 0.1f : 0.01f;
    const std::tuple<int, float, float> moves[] = {
        { juce::KeyPress::leftKey, -share, 0.0f },
        { juce::KeyPress::rightKey, share, 0.0f },
        { juce::KeyPress::upKey, 0.0f, share },
        { juce::KeyPress::downKey, 0.0f, -share },
    };
    for (auto [keyCode, across, up] : moves)
    {
        if (code == keyCode)
        {
            movePeak (juce::jlimit (0, count - 1, selectedHandleIndex), across, up);
            return true;
        }
    }

    return false;
}
