#include "components/XYPad.h"

#include "components/EqAxes.h"

namespace
{
juce::Rectangle<float> ring (juce::Point<float> centre, float diameter)
{
    return { centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter };
}

bool hits (juce::Point<float> handle, juce::Point<float> mouse)
{
    return handle.getDistanceFrom (mouse) < XYPad::hitRadius;
}
} // namespace

XYPad::XYPadHandle::XYPadHandle (XYPad& ownerToUse, juce::RangedAudioParameter& horizontal,
                                 juce::RangedAudioParameter& vertical)
    : owner (ownerToUse),
      horizontalParameter (horizontal),
      verticalParameter (vertical),
      prmChangedCallback ([this] (float) {
          const auto w = (float) owner.getWidth(), h = (float) owner.getHeight();
          position.x = horizontalParameter.getValue() * w;
          position.y = h - verticalParameter.getValue() * h;
          owner.repaint();
      }),
      horizontalAttachment (horizontal, [this] (float v) { prmChangedCallback (v); }),
      verticalAttachment (vertical, [this] (float v) { prmChangedCallback (v); })
{
}

XYPad::CutHandle::CutHandle (XYPad& owner, juce::RangedAudioParameter& p)
    : parameter (p), attachment (p, [&owner] (float) { owner.repaint(); })
{
}

XYPad::XYPad (const std::vector<ParameterPair>& peakParameters)
{
    setPaintingIsUnclipped (true);

    for (const auto& [horizontal, vertical] : peakParameters)
        if (horizontal != nullptr && vertical != nullptr)
            handles.push_back (std::make_unique<XYPadHandle> (*this, *horizontal, *vertical));
}

XYPad::~XYPad() = default;

void XYPad::addCutHandle (juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return;

    cutHandles.push_back (std::make_unique<CutHandle> (*this, *parameter));
    repaint();
}

juce::Point<float> XYPad::cutHandlePosition (float hz, float width, float height)
{
    const auto clampedHz = hz < (float) eqaxis::lowestHz ? (float) eqaxis::lowestHz : std::min (hz, (float) eqaxis::highestHz);
    const auto x = (float) eqaxis::xForFrequency (clampedHz, width);
    return { juce::jlimit (0.0f, width, x), 0.75f * height };
}

juce::Point<float> XYPad::positionOf (const CutHandle& cut) const
{
    const auto hz = cut.parameter.convertFrom0to1 (cut.parameter.getValue());
    return cutHandlePosition (hz, (float) getWidth(), (float) getHeight());
}

void XYPad::setNotifying (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

void XYPad::resized()
{
    // Place every handle for the new size from its parameters' current values. Only the pad's own
    // handles are told: re-sending the values to every listener would reach the host as edits.
    for (auto& handle : handles)
        handle->prmChangedCallback (0.0f);
}

void XYPad::mouseDown (const juce::MouseEvent& e)
{
    const auto m = e.position;

    for (auto& cut : cutHandles)
    {
        if (hits (positionOf (*cut), m))
        {
            draggedCutHandle = cut.get();
            cut->parameter.beginChangeGesture();
            repaint();
            return;
        }
    }

    const auto pixel = e.getPosition().toFloat();

    for (auto& handle : handles)
    {
        if (! hits (handle->position, pixel))
            continue;

        activeHandle = handle.get();
        handle->horizontalParameter.beginChangeGesture();
        handle->verticalParameter.beginChangeGesture();
        repaint();
        lastPosition = handle->position;

        for (size_t i = 0; i < handlePositions.size(); ++i)
        {
            if (handlePositions[i].x == handle->position.x)
            {
                selectedHandleIndex = (int) i;
                break;
            }
        }

        // Two writes that end where they started: the gain does not move, but everything that
        // follows the band (the window's band knobs) hears about the click and shows this band.
        // The position is taken before the first write, which moves the handle.
        const auto h = (float) getHeight();
        const auto y = handle->position.y;
        setNotifying (handle->verticalParameter, 1.0f - (y - 0.1f) / h);
        setNotifying (handle->verticalParameter, 1.0f - y / h);
        return;
    }
}

void XYPad::mouseDrag (const juce::MouseEvent& e)
{
    const auto m = e.position;
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (draggedCutHandle != nullptr)
    {
        const auto a = juce::jlimit (0.0f, 1.0f, m.x / w);
        const auto hz = (float) (eqaxis::lowestHz * std::pow (2.0, eqaxis::octaves * a));
        auto& parameter = draggedCutHandle->parameter;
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

    repaint();
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    if (draggedCutHandle != nullptr)
    {
        draggedCutHandle->parameter.endChangeGesture();
        draggedCutHandle = nullptr;
        repaint();
    }
    else if (activeHandle != nullptr)
    {
        activeHandle->horizontalParameter.endChangeGesture();
        activeHandle->verticalParameter.endChangeGesture();
    }
}

void XYPad::mouseMove (const juce::MouseEvent&)
{
    if (activeHandle != nullptr)
    {
        activeHandle = nullptr;
        repaint();
    }
}

void XYPad::mouseDoubleClick (const juce::MouseEvent& e)
{
    for (auto& cut : cutHandles)
    {
        if (hits (positionOf (*cut), e.position))
        {
            cut->parameter.beginChangeGesture();
            setNotifying (cut->parameter, cut->parameter.getDefaultValue());
            cut->parameter.endChangeGesture();
            return;
        }
    }

    if (activeHandle != nullptr)
    {
        activeHandle->verticalParameter.beginChangeGesture();
        setNotifying (activeHandle->verticalParameter, 0.5f);
        activeHandle->verticalParameter.endChangeGesture();
    }
}

void XYPad::paint (juce::Graphics& g)
{
    handleDots.clear();
    handlePositions.clear();

    for (auto& handle : handles)
    {
        handlePositions.push_back (handle->position);
        handleDots.addEllipse (ring (handle->position, 8.0f));
    }

    g.setColour (juce::Colour (0xfffafbfb));
    g.fillPath (handleDots);

    if (activeHandle != nullptr)
    {
        g.setColour (juce::Colour (0xfffafbfb));
        g.drawEllipse (ring (lastPosition, 4.5f), 1.0f);
        g.setColour (juce::Colour (0xffe6e7e7));
        g.drawEllipse (ring (lastPosition, 13.5f), 8.0f);
        g.setColour (juce::Colour (0xff2ad663));
        g.drawEllipse (ring (activeHandle->position, 18.0f), 3.0f);
    }

    for (auto& cut : cutHandles)
    {
        const auto p = positionOf (*cut);
        g.setColour (juce::Colour (0xb2eda119));
        g.fillEllipse (ring (p, 14.0f));

        if (cut.get() == draggedCutHandle)
            g.drawEllipse (ring (p, 18.0f), 3.0f);
    }

    // The selection mark, last so it sits on top; an index outside the handles marks nothing.
    if (selectedHandleIndex < 0 || selectedHandleIndex >= (int) handlePositions.size())
        return;

    lastPosition = handlePositions[(size_t) selectedHandleIndex];
    g.setColour (juce::Colour (0xbf2ad563));
    g.drawEllipse (ring (lastPosition, 13.5f), 5.0f);
    g.setColour (juce::Colour (0xffd2d3d3));
    g.drawEllipse (ring (lastPosition, 9.0f), 5.0f);
}
