/*
 * Turns the filters' magnitudes into two closed shapes and fills them. Each timer tick compares
 * the current inputs with shownInputs; on a difference updateCurve multiplies the magnitudes per
 * frequency, converts the products to heights and rebuilds both paths, and a repaint follows.
 * Being switched off is tracked apart in shownGrey, since it changes the colour and not the
 * shapes. curveLock guards the paths between updateCurve and paint.
 */
#include "components/FrequencyCurve.h"

#include "components/EqAxes.h"
#include "plugin/DisplaySource.h"
#include "state/Parameters.h"

namespace
{
// Three bands of four parameters and two cuts make the 14 entries that the inputs array holds;
// adding one here means raising numInputs too.
juce::StringArray inputIds()
{
    juce::StringArray ids;
    for (int band = 1; band <= 3; ++band)
        for (auto suffix : { "On", "Freq", "Gain", "Q" })
            ids.add (peakParamId (band, suffix));
    ids.add (paramId::lowCut);
    ids.add (paramId::highCut);
    return ids;
}

// The floor keeps a magnitude of 0 finite: -100 dB gives 1 + 76/48, about 2.58 heights down, well
// below the bottom edge. A magnitude of 1 is 0 dB and lands on h / 2.
float levelY (double magnitude, float h)
{
    return (float) eqaxis::yForDecibels (eqaxis::decibelsOf (magnitude, -100.0), 1.0) * h;
}
} // namespace

FrequencyCurve::FrequencyCurve (DisplaySource& s) : source (s)
{
    setPaintingIsUnclipped (true);
    {
        const std::lock_guard<std::mutex> lock (curveLock);

        frequencies.resize (numPoints);
        // Sixty points per octave: point 60 is 40 Hz, and the last, 599, is about 20245 Hz, just
        // short of the right edge.
        for (int i = 0; i < numPoints; ++i)
            frequencies[(size_t) i] = eqaxis::frequencyAtOctave (i / 60.0);

        for (auto* v : { &bandMagnitudes[0], &bandMagnitudes[1], &bandMagnitudes[2], &lowCutMagnitudes,
                         &highCutMagnitudes, &peakProduct, &cutProduct })
            v->assign (numPoints, 1.0);

        peakPath.preallocateSpace (3 * numPoints + 8);
        cutPath.preallocateSpace (numPoints + 8);
    }

    const auto ids = inputIds();
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = source.getTree().getParameter (ids[(int) i]);
    onParameter = source.getTree().getParameter (paramId::on);
    eqOnParameter = source.getTree().getParameter (paramId::eqOn);
    // Set before the first tick, so that tick repaints for the colour only if a switch has really
    // moved.
    shownGrey = switchedOff();

    startTimer (33);
}

bool FrequencyCurve::switchedOff() const
{
    return onParameter->getValue() < 0.5f || eqOnParameter->getValue() < 0.5f;
}

FrequencyCurve::~FrequencyCurve() = default;

std::array<float, FrequencyCurve::numInputs> FrequencyCurve::currentInputs() const
{
    std::array<float, numInputs> now {};
    for (size_t i = 0; i < inputs.size(); ++i)
        now[i] = inputs[i]->getValue();
    // The last slot is the one the parameters leave free. A new count makes the arrays differ, and
    // so forces a recompute, even when no parameter moved.
    now.back() = (float) source.displayChanges();
    return now;
}

void FrequencyCurve::refreshIfChanged()
{
    if (currentInputs() != shownInputs)
    {
        updateCurve();
        repaint();
    }

    // The shapes turn grey while the effect or the equaliser is off, whoever switched it.
    const bool greyNow = switchedOff();
    if (greyNow != shownGrey)
    {
        shownGrey = greyNow;
        repaint();
    }
}

void FrequencyCurve::updateCurve()
{
    // Noted before the evaluation: a parameter that changes while the curve is being computed then
    // differs at the next tick and brings another update.
    shownInputs = currentInputs();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto rate = source.displaySampleRate();
    auto& tree = source.getTree();

    const std::lock_guard<std::mutex> lock (curveLock);

    std::fill (peakProduct.begin(), peakProduct.end(), 1.0);
    std::fill (cutProduct.begin(), cutProduct.end(), 1.0);

    for (int band = 0; band < 3; ++band)
    {
        // A band that is off leaves the product alone, which is the same as a factor of 1, or 0
        // dB.
        if (tree.getRawParameterValue (peakParamId (band + 1, "On"))->load() <= 0.5f)
            continue;

        auto& magnitudes = bandMagnitudes[(size_t) band];
        if (auto coefficients = source.getBandCoefficients (band))
            coefficients->getMagnitudeForFrequencyArray (frequencies.data(), magnitudes.data(), numPoints, rate);

        // Magnitudes multiply where decibels would add: 2.0 from one band and 0.5 from another
        // give 1.0, back on the middle line.
        juce::FloatVectorOperations::multiply (peakProduct.data(), magnitudes.data(), numPoints);
    }

    // A cut is judged by its magnitude at one edge. At 0.9 the low cut is not below 0.88, so it
    // counts as flat and contributes 1.0 everywhere; at 0.7 its whole response is evaluated. Null
    // coefficients count as flat too.
    auto evaluateCut = [&] (juce::dsp::IIR::Coefficients<float>::Ptr coefficients, double edgeHz, double flatAbove,
                            std::vector<double>& magnitudes) {
        if (coefficients != nullptr && coefficients->getMagnitudeForFrequency (edgeHz, rate) < flatAbove)
            coefficients->getMagnitudeForFrequencyArray (frequencies.data(), magnitudes.data(), numPoints, rate);
        else
            std::fill (magnitudes.begin(), magnitudes.end(), 1.0);

        juce::FloatVectorOperations::multiply (cutProduct.data(), magnitudes.data(), numPoints);
    };
    evaluateCut (source.getLowCutCoefficients(), eqaxis::lowestHz, lowCutFlatAbove, lowCutMagnitudes);
    evaluateCut (source.getHighCutCoefficients(), 20000.0, highCutFlatAbove, highCutMagnitudes);

    peakPath.clear();
    cutPath.clear();
    peakPath.startNewSubPath (0.0f, h / 2.0f);
    cutPath.startNewSubPath (0.0f, h / 2.0f);

    // Starts at 1 because point 0 is 20 Hz, at x = 0, where the path already begins on the 0 dB
    // line.
    for (int i = 1; i < numPoints; ++i)
    {
        const auto x = eqaxis::xForFrequencyInFloat ((float) frequencies[(size_t) i], w);
        peakPath.lineTo (x, levelY (peakProduct[(size_t) i], h) - 0.5f);
        cutPath.lineTo (x, levelY (cutProduct[(size_t) i], h) - 0.5f);
    }

    for (auto* path : { &peakPath, &cutPath })
    {
        // Runs on to the right edge and back along the 0 dB line, so the fill covers the area
        // between the curve and that line, for boosts and cuts alike.
        path->lineTo (w, h / 2.0f);
        path->lineTo (0.0f, h / 2.0f);
        path->closeSubPath();
    }
}

// The gradients and the paths are both in component coordinates, so a new size needs them rebuilt
// even though no input changed.
void FrequencyCurve::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    peakGradient = juce::ColourGradient (juce::Colour (0x0d2a8949), w / 2.0f, h / 2.0f, juce::Colour (0x992ad563), 0.0f,
                                         0.0f, true);
    cutGradient = juce::ColourGradient (juce::Colour (0x03ed9c14), w / 2.0f, h / 2.0f, juce::Colour (0x66ed9c14), 0.0f,
                                        0.0f, true);
    updateCurve();
}

void FrequencyCurve::paint (juce::Graphics& g)
{
    const std::lock_guard<std::mutex> lock (curveLock);

    if (shownGrey)
    {
        g.setColour (juce::Colour (0x33e6e6e6));
        g.fillPath (peakPath);
        g.fillPath (cutPath);
        return;
    }

    // Stretches the radial gradients into a wide, flat ellipse around the centre.
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The centre stays fixed: x = w/2 maps to 2 * w/2 - w/2 = w/2, and y = h/2 to 0.1h + 0.4h =
    // h/2. Around it, widths double and heights shrink to a fifth.
    const juce::AffineTransform stretch (2.0f, 0.0f, -w / 2.0f, 0.0f, 0.2f, 0.4f * h);

    g.setFillType (juce::FillType (peakGradient).transformed (stretch));
    g.fillPath (peakPath);
    g.setFillType (juce::FillType (cutGradient).transformed (stretch));
    g.fillPath (cutPath);
}
