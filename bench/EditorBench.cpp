// One full repaint of the window with the software renderer, at the default and the largest size,
// in its busiest state: full feedback (all 3000 particles), noise grain on, the analyser fed.

#include "Snapshot.h"

#include <benchmark/benchmark.h>

namespace
{
void WindowRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto width = (int) state.range (0), height = width * 2 / 3;
    snapshot::WindowScene scene (width, height, 48000.0, 512);

    auto& tree = scene.processor.getTree();
    for (auto [id, plain] : { std::pair { "Feedback", 100.0f },
                              { "Noise", 60.0f },
                              { "Wide", 40.0f },
                              { "Drive", 30.0f },
                              { "Random", 20.0f } })
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameter (id)->convertTo0to1 (plain));

    // Audio through the effect, so the line's history and the analyser have something to draw.
    juce::AudioBuffer<float> programme (1, 48000 * 3);
    juce::Random random (1);
    for (int i = 0; i < programme.getNumSamples(); ++i)
        programme.setSample (0, i, (i % 24000 < 6000 ? 0.5f : 0.0f) * (random.nextFloat() - 0.5f));
    scene.play (programme);

    // 33 ms of audio between frames, as the window's timers would see it.
    juce::AudioBuffer<float> frameAudio (1, 1584);
    juce::Image canvas (juce::Image::RGB, width, height, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < frameAudio.getNumSamples(); ++i)
            frameAudio.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
        scene.play (frameAudio);
        state.ResumeTiming();

        juce::Graphics g (canvas);
        scene.editor->paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (WindowRepaint)->Arg (900)->Arg (1800)->Unit (benchmark::kMillisecond)->MinTime (2.0);
