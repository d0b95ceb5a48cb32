#include "components/BandHandles.h"

namespace
{
float plainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// Takes a plain value, not a normalised one. It is snapped to a legal value before being
// normalised, and the begin and end calls must stay paired around the change so the host sees one
// complete edit.
void setInGesture (juce::RangedAudioParameter& p, float plain)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (p.getNormalisableRange().snapToLegalValue (plain)));
    p.endChangeGesture();
}
} // namespace

HandleValue::HandleValue (std::function<juce::RangedAudioParameter&()> parameterIn,
                          std::function<juce::String()> textIn)
    : parameter (std::move (parameterIn)),
      text (std::move (textIn))
{
}

double HandleValue::getCurrentValue() const
{
    return plainValue (parameter());
}

void HandleValue::setValue (double plain)
{
    setInGesture (parameter(), (float) plain);
}

void HandleValue::setValueAsString (const juce::String& typed)
{
    auto& p = parameter();
    // getValueForText gives a normalised value, while setInGesture expects a plain one: on a
    // linear range of 0 to 100, "25" becomes 0.25 and is turned back into 25.
    setInGesture (p, p.convertFrom0to1 (p.getValueForText (typed)));
}

juce::AccessibilityValueInterface::AccessibleValueRange HandleValue::getRange() const
{
    const auto& range = parameter().getNormalisableRange();
    return { { range.start, range.end }, range.interval };
}

class BandHandles::View : public juce::Component
{
public:
    View (const juce::String& title, juce::RangedAudioParameter& acrossIn, std::function<juce::String()> speakIn,
          std::function<void()> pressIn, std::function<bool()> selectedIn)
        : across (acrossIn),
          speak (std::move (speakIn)),
          press (std::move (pressIn)),
          selected (std::move (selectedIn))
    {
        setTitle (title);
        setInterceptsMouseClicks (false, false);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    class Handler : public juce::AccessibilityHandler
    {
    public:
        // A press action is offered if the view was given a callback, so peaks have one and cuts
        // have none.
        explicit Handler (View& v)
            : juce::AccessibilityHandler (
                v, juce::AccessibilityRole::slider,
                v.press
                    ? juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&v] { v.press(); })
                    : juce::AccessibilityActions(),
                { std::make_unique<HandleValue> ([view = &v]() -> juce::RangedAudioParameter& { return view->across; },
                                                 v.speak) }),
              view (v)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            // Without a selection callback, as for the cuts, the view isn't even reported as
            // selectable.
            if (! view.selected)
                return state;
            state = state.withSelectable();
            return view.selected() ? state.withSelected() : state;
        }

    private:
        View& view;
    };

    juce::RangedAudioParameter& across;
    std::function<juce::String()> speak;
    std::function<void()> press;
    std::function<bool()> selected;
};

BandHandles::BandHandles (XYPad& p, juce::RangedAudioParameter& low, juce::RangedAudioParameter& high)
    : pad (p),
      lowCut (low),
      highCut (high)
{
    const auto& handles = pad.getHandles();
    // Every handle listed at this moment becomes a peak view, its index serving as the peak
    // number. EqualiserDisplay therefore constructs this object before it calls addCutHandle.
    for (size_t i = 0; i < handles.size(); ++i)
    {
        auto& handle = *handles[i];
        const auto index = (int) i;
        peakViews.push_back (std::make_unique<View> (
            XYPad::peakName (index), handle.horizontalParameter, [&handle] { return XYPad::peakValueText (handle); },
            [this, index] { pad.selectPeak (index); }, [this, index] { return pad.selectedHandleIndex == index; }));
    }

    // The order matters: refresh() takes the low cut as view 0 and the high cut as view 1.
    for (auto* cut : { &lowCut, &highCut })
        cutViews.push_back (std::make_unique<View> (
            cut == &lowCut ? "Low cut" : "High cut", *cut, [cut] { return XYPad::frequencyText (*cut); }, nullptr,
            nullptr));

    for (auto* views : { &peakViews, &cutViews })
        for (auto& view : *views)
            pad.addAndMakeVisible (*view);
}

BandHandles::~BandHandles()
{
    // The pad must still exist here, which EqualiserDisplay ensures by declaring its handles
    // member after the pad.
    for (auto* views : { &peakViews, &cutViews })
        for (auto& view : *views)
            pad.removeChildComponent (view.get());
}

void BandHandles::refresh()
{
    const auto square = [] (juce::Point<float> centre) {
        const auto side = XYPad::hitRadius * 2.0f;
        // Rounds outwards so the whole hit area stays covered: with a radius of 8, a centre at
        // 100.3 spans 92.3 to 108.3 and becomes 92 to 109.
        return juce::Rectangle<float> (side, side).withCentre (centre).getSmallestIntegerContainer();
    };

    const auto& handles = pad.getHandles();
    for (size_t i = 0; i < peakViews.size() && i < handles.size(); ++i)
        peakViews[i]->setBounds (square (handles[i]->position));

    const auto width = (float) pad.getWidth(), height = (float) pad.getHeight();
    cutViews[0]->setBounds (square (XYPad::cutHandlePosition (plainValue (lowCut), width, height)));
    cutViews[1]->setBounds (square (XYPad::cutHandlePosition (plainValue (highCut), width, height)));
}
