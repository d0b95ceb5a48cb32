/*
 * Gives each handle of the pad an invisible child component whose accessibility handler answers
 * through callbacks. Names are fixed at construction, but descriptions and selection are read from
 * the parameters and the pad each time they are asked for. The constructor makes the views and
 * adds them to the pad, refresh moves them, and the destructor takes them off again. The callbacks
 * keep references to the pad's handles and the parameters, so those must outlive this object.
 */
#include "components/BandHandles.h"

namespace
{
juce::String plainText (const juce::RangedAudioParameter& p, const char* unit)
{
    return p.getCurrentValueAsText() + " " + unit;
}

float plainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

class BandHandles::View : public juce::Component
{
public:
    View (const juce::String& title, std::function<juce::String()> describeIn, std::function<void()> pressIn,
          std::function<bool()> selectedIn)
        : describe (std::move (describeIn)),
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
        // A view without a press callback becomes static text with no action. The lambda captures
        // v rather than the member view, which is not yet set while the base class is being
        // constructed.
        explicit Handler (View& v)
            : juce::AccessibilityHandler (
                v, v.press ? juce::AccessibilityRole::button : juce::AccessibilityRole::staticText,
                v.press
                    ? juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&v] { v.press(); })
                    : juce::AccessibilityActions()),
              view (v)
        {
        }

        juce::String getDescription() const override { return view.describe(); }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState();
            // Without a selected callback, as for the cuts, the state never claims to be
            // selectable.
            if (! view.selected)
                return state;
            state = state.withSelectable();
            return view.selected() ? state.withSelected() : state;
        }

    private:
        View& view;
    };

    std::function<juce::String()> describe;
    std::function<void()> press;
    std::function<bool()> selected;
};

BandHandles::BandHandles (XYPad& p, juce::RangedAudioParameter& low, juce::RangedAudioParameter& high)
    : pad (p),
      lowCut (low),
      highCut (high)
{
    const auto& handles = pad.getHandles();
    for (size_t i = 0; i < handles.size(); ++i)
    {
        // This refers to the handle itself, not to its slot in the vector, so the callback depends
        // on the handle staying alive.
        auto& handle = *handles[i];
        const auto index = (int) i;
        peakViews.push_back (std::make_unique<View> (
            "Peak " + juce::String (index + 1),
            [&handle] {
                return plainText (handle.horizontalParameter, "Hz") + ", " + plainText (handle.verticalParameter, "dB");
            },
            [this, index] { pad.selectPeak (index); }, [this, index] { return pad.selectedHandleIndex == index; }));
    }

    // The order matters: refresh takes the low cut as view 0 and the high cut as view 1.
    for (auto* cut : { &lowCut, &highCut })
        cutViews.push_back (std::make_unique<View> (
            cut == &lowCut ? "Low cut handle" : "High cut handle", [cut] { return plainText (*cut, "Hz"); }, nullptr,
            nullptr));

    for (auto* views : { &peakViews, &cutViews })
        for (auto& view : *views)
            pad.addAndMakeVisible (*view);
}

// Defined here because destroying the unique_ptrs needs View to be a complete type.
BandHandles::~BandHandles()
{
    for (auto* views : { &peakViews, &cutViews })
        for (auto& view : *views)
            pad.removeChildComponent (view.get());
}

void BandHandles::refresh()
{
    // Rounds outwards, so the view never covers less than the hit square: a side of 20 centred on
    // 50.5 spans 40.5 to 60.5 and becomes 40 to 61.
    const auto square = [] (juce::Point<float> centre) {
        const auto side = XYPad::hitRadius * 2.0f;
        return juce::Rectangle<float> (side, side).withCentre (centre).getSmallestIntegerContainer();
    };

    const auto& handles = pad.getHandles();
    for (size_t i = 0; i < peakViews.size() && i < handles.size(); ++i)
        peakViews[i]->setBounds (square (handles[i]->position));

    const auto width = (float) pad.getWidth(), height = (float) pad.getHeight();
    cutViews[0]->setBounds (square (XYPad::cutHandlePosition (plainValue (lowCut), width, height)));
    cutViews[1]->setBounds (square (XYPad::cutHandlePosition (plainValue (highCut), width, height)));
}
