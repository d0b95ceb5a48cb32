/*
 * Draws the plug-in's window and its separate parts into images without showing anything on
 * screen. A window scene owns a processor and its editor, plays audio through them and steps the
 * animated displays by the number of samples processed, so a picture follows the audio and not the
 * clock. The parts sheet builds each control on the spot, puts it in a chosen state and paints it
 * at a fixed position. Menus are painted item by item through the look's own drawing calls,
 * because they are never opened. Everything ends up as an image that can be written as a PNG.
 */
#include "Snapshot.h"

#include "components/BandEditor.h"
#include "components/EqualiserDisplay.h"
#include "components/Frame.h"
#include "components/FrequencyCurve.h"
#include "components/Look.h"
#include "components/SpectrumAnalyzer.h"
#include "components/XYPad.h"
#include "compat/JuceCompat.h"
#include "state/Parameters.h"
#include "presets/UserPresets.h"
#include "editor/DelayDisplay.h"
#include "editor/MorvaneProcessorEditor.h"
#include "presets/PresetLibrary.h"

#include <MorvaneBinary.h>

namespace snapshot
{
// Steps each display by hand, a parent before its children, down the whole component tree.
// Components of other types are passed through so that displays nested inside them are still
// reached.
void tickAnimations (juce::Component& root)
{
    if (auto* window = dynamic_cast<MorvaneProcessorEditor*> (&root))
        window->refreshControls();
    if (auto* curve = dynamic_cast<FrequencyCurve*> (&root))
        curve->refreshIfChanged();
    if (auto* display = dynamic_cast<DelayDisplay*> (&root))
        display->tick();
    if (auto* analyser = dynamic_cast<SpectrumAnalyzer*> (&root))
        analyser->tick();

    for (auto* child : root.getChildren())
        tickAnimations (*child);
}

// The image is the component's size times the scale: 800 x 330 at scale 2 gives 1600 x 660 pixels.
// The component needs its bounds set beforehand.
juce::Image render (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without the delete a new picture
    // would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Failure shows as an empty buffer with a sample rate of 0, so callers should test one of them
// before playing the result.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    sampleRate = 0.0;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // The upper limit is 67,108,864 samples, about 23 minutes at 48000 Hz, which also keeps the
    // length within an int for the buffer below.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 26))
        return {};

    // Channels beyond the second are dropped.
    juce::AudioBuffer<float> audio ((int) std::min (2u, reader->numChannels), (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, audio.getNumChannels() > 1);
    sampleRate = reader->sampleRate;
    return audio;
}

WindowScene::WindowScene (int width, int height, double sampleRate, int blockSize)
    : rate (sampleRate),
      block (blockSize)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // The size must be on the processor before createEditor is called, because that call takes no
    // size of its own.
    processor.editorWidth = width;
    processor.editorHeight = height;
    editor.reset (processor.createEditor());
}

WindowScene::~WindowScene()
{
    // An editor must be gone before its processor is destroyed, so it is released here explicitly
    // and not left to the order of the members.
    editor.reset();
}

// Returns false when the name can't be resolved or the file can't be loaded, and in both cases the
// preset name in effect is left alone.
bool WindowScene::loadPreset (const juce::String& nameOrPath)
{
    const auto file = resolvePreset (nameOrPath);
    if (! file.has_value() || ! loadPresetFile (processor.getTree(), *file))
        return false;

    // Named as a choice from the PRESETS menu would name it; the window shows it on its button.
    const auto user = file->getParentDirectory() == presets::userFolder();
    // Loading sets the parameters and this call records the name. A file outside the user folder
    // counts as a factory preset, even when it was given as a path.
    processor.getPreset().adopt (user ? presets::userDisplayName (*file) : presets::displayName (*file),
                                 user ? PresetInEffect::Kind::user : PresetInEffect::Kind::factory);
    // Updates the controls at once, so a picture taken before any audio is played already shows
    // the preset.
    if (auto* window = dynamic_cast<MorvaneProcessorEditor*> (editor.get()))
        window->refreshControls();
    return true;
}

// Replaces the piece with the effect's output, then ticks the displays about every 33 ms of audio.
void WindowScene::process (juce::AudioBuffer<float>& piece)
{
    juce::MidiBuffer midi;
    processor.processBlock (piece, midi);

    samplesToTick -= piece.getNumSamples();
    // A long block can span several ticks, and the remainder carries over to keep the average
    // rate. At 48000 Hz the step is 1584 samples: a counter at 1584 and a block of 4096 gives
    // -2512, a tick, -928, another tick, and 656 left.
    while (samplesToTick <= 0)
    {
        tickAnimations (*editor);
        samplesToTick += (int) (0.033 * rate);
    }
}

void WindowScene::play (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> piece (2, block);

    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const auto n = std::min (block, audio.getNumSamples() - start);
        // Only the last piece is shorter than a block. Its memory is kept, so the resize doesn't
        // allocate.
        piece.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, audio, std::min (c, audio.getNumChannels() - 1), start, n);
        process (piece);
    }
}

void WindowScene::playSilence (double seconds)
{
    juce::AudioBuffer<float> piece (2, block);
    // Runs in whole blocks, so the time is rounded up: 0.5 s at 48000 Hz with blocks of 512 takes
    // 47 blocks, or 24064 samples.
    for (int done = 0; done < (int) (seconds * rate); done += block)
    {
        // Needed on every pass, because process leaves the effect's output in the piece.
        piece.clear();
        process (piece);
    }
}

namespace
{
constexpr juce::uint32 sheetBackground = 0xff1b1c1c, captionGrey = 0xff9a9b9b;

void caption (juce::Graphics& g, const Look& look, const juce::String& text, int x, int y, int width,
              float height = 15.0f)
{
    g.setColour (juce::Colour (captionGrey));
    g.setFont (look.font (height));
    g.drawText (text, x, y, width, (int) height + 6, juce::Justification::centredLeft, true);
}

void place (juce::Graphics& g, juce::Component& c, int x, int y)
{
    g.drawImageAt (render (c), x, y);
}

// Takes the value in the parameter's own units. The ID must exist in the processor, as the result
// of the lookup is used directly.
void setParameter (MorvaneProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.getTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

juce::Image equaliserPicture (const juce::AudioBuffer<float>& programme, double rate, int width, int height)
{
    // Each picture has its own processor, so the settings below don't carry over to any other
    // picture.
    MorvaneProcessor p;
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);

    // Every shape: a boost, a cut and a narrow boost, with both cut filters audible.
    const std::pair<const char*, float> settings[] = {
        { "Peak1Freq", 110.0f }, { "Peak1Gain", 7.5f }, { "Peak1Q", 1.1f },       { "Peak2Freq", 1100.0f },
        { "Peak2Gain", -9.0f },  { "Peak2Q", 0.9f },    { "Peak3Freq", 5200.0f }, { "Peak3Gain", 6.0f },
        { "Peak3Q", 2.5f },      { "LowCut", 60.0f },   { "HighCut", 11000.0f },  { "Feedback", 55.0f },
        { "Delay", 250.0f },     { "Sync", 0.0f },
    };
    for (auto [id, value] : settings)
        setParameter (p, id, value);

    EqualiserDisplay display (p);
    display.pad.selectedHandleIndex = 1;
    display.setBounds (0, 0, width, height);
    // Switched on before any audio is processed, so the analyser has the programme to show from
    // the first block.
    p.analyserFeed.setEnabled (true);

    juce::AudioBuffer<float> piece (2, 512);
    juce::MidiBuffer midi;
    int untilTick = 0;
    // Only whole blocks are played: a programme of 1300 samples gives two, and the last 276 are
    // left out.
    for (int start = 0; start + 512 <= programme.getNumSamples(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, programme, std::min (c, programme.getNumChannels() - 1), start, 512);
        p.processBlock (piece, midi);

        // One tick per block is enough at ordinary rates, where 33 ms is longer than 512 samples.
        // At 44100 Hz the counter goes from 0 to -512, ticks, and rises by 1455 to 943.
        if ((untilTick -= 512) <= 0)
        {
            display.analyser.tick();
            untilTick += (int) (0.033 * rate);
        }
    }

    return render (display);
}

juce::Image popupMenuPicture (Look& look, int width)
{
    const juce::StringArray names { "Clean Slapback", "Vocal Eighths",  "Dotted Eighth Ping-Pong",
                                    "Tape Echo",      "Warm Tube Echo", "Worn Cassette",
                                    "Dub Runaway" };
    const int itemHeight = 22, headerHeight = 24;
    // Two headers, seven items and a 4 pixel margin above and below: 48 + 154 + 8 = 210.
    const int height = 2 * headerHeight + names.size() * itemHeight + 8;

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, width, height);

    int y = 4;
    look.drawPopupMenuSectionHeader (g, { 0, y, width, headerHeight }, "FACTORY");
    y += headerHeight;
    for (int i = 0; i < names.size(); ++i, y += itemHeight)
    {
        // setOrigin adds to the current origin, so the state is restored after each item or the
        // offsets would pile up.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, y);
        // The item at index 3, "Tape Echo", is drawn highlighted to show how the row under the
        // mouse looks.
        look.drawPopupMenuItem (g, { 0, 0, width, itemHeight }, false, true, i == 3, false, false, names[i], {},
                                nullptr, nullptr);
    }
    look.drawPopupMenuSectionHeader (g, { 0, y, width, headerHeight },
                                     juce::String ("Version: ") + MORVANE_VERSION_STRING);
    return image;
}
} // namespace

// Lays everything out at fixed pixel positions, so a change in a control's size means checking its
// neighbours. The look is declared first and so outlives every control that uses it.
juce::Image renderPartsSheet (const juce::AudioBuffer<float>& programme, double rate)
{
    Look look;
    const int sheetW = 1640, sheetH = 1200;
    juce::Image sheet (juce::Image::RGB, sheetW, sheetH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (sheetBackground));

    g.setColour (juce::Colour (0xfffafbfb));
    g.setFont (look.font (30.0f));
    g.drawText (juce::String::fromUTF8 ("Morvane \xe2\x80\x94 window parts"), 40, 24, 800, 40,
                juce::Justification::centredLeft);

    // The equaliser display at two sizes.
    caption (g, look, "Equaliser display  800 x 330: frame, analyser, response curve, XY pad", 40, 80, 900);
    g.drawImageAt (equaliserPicture (programme, rate, 800, 330), 40, 106);
    caption (g, look, "at 420 x 173", 880, 80, 600);
    g.drawImageAt (equaliserPicture (programme, rate, 420, 173), 880, 106);

    // The controls, off / on / hovered, on a panel of the window's colours.
    const int panelTop = 470;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d5e5f), 300.0f, (float) panelTop,
                                             juce::Colour (0xff1f2020), 1200.0f, (float) sheetH, true));
    g.fillRoundedRectangle (30.0f, (float) panelTop, (float) sheetW - 60.0f, (float) (sheetH - panelTop - 30), 25.0f);

    // State 0 is off, 1 is on and 2 is off but hovered. There is no mouse over an offscreen
    // control, so hovering is passed to the look as a component property.
    auto stateOf = [] (juce::Component& c, int state) {
        if (auto* b = dynamic_cast<juce::Button*> (&c))
            b->setToggleState (state == 1, juce::dontSendNotification);
        c.getProperties().set (Look::drawAsHoveredProperty, state == 2);
    };

    // Knobs.
    int x = 60, y = panelTop + 30;
    caption (g, look, "Knob: normal, hovered, disabled", x, y, 400);
    for (int i = 0; i < 3; ++i)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        knob.setLookAndFeel (&look);
        knob.setRange (0.0, 100.0, 0.1);
        knob.setValue (i == 0 ? 35.0 : i == 1 ? 72.5 : 12.0, juce::dontSendNotification);
        knob.setTextValueSuffix (" %");
        knob.getProperties().set (Look::drawAsHoveredProperty, i == 1);
        knob.setEnabled (i != 2);
        knob.setBounds (0, 0, 110, 110 + 22);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 77, 22);
        // Makes the slider build its text box again with the look, now that its style and size are
        // set.
        knob.sendLookAndFeelChange();
        place (g, knob, x + i * 140, y + 34);
        knob.setLookAndFeel (nullptr);
    }

    // Faders.
    x = 520;
    caption (g, look, "Fader: normal, hovered, disabled", x, y, 400);
    for (int i = 0; i < 3; ++i)
    {
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.setLookAndFeel (&look);
        fader.setRange (0.0, 1.0);
        // Gives 0.35, 0.55 and 0.75, so the three thumbs stand at different heights.
        fader.setValue (0.35 + 0.2 * i, juce::dontSendNotification);
        fader.getProperties().set (Look::drawAsHoveredProperty, i == 1);
        fader.setEnabled (i != 2);
        fader.setBounds (0, 0, 60, 180);
        place (g, fader, x + i * 90, y + 34);
        fader.setLookAndFeel (nullptr);
    }

    // The preset menu.
    x = 860;
    caption (g, look, "Preset menu", x, y, 400);
    g.drawImageAt (popupMenuPicture (look, 300), x, y + 34);

    // Buttons by shape.
    struct ButtonRow
    {
        const char* title;
        const char* text;
        int width, height;
        bool wide;
    };
    const ButtonRow rows[] = {
        { "Pill (SYNC, FREEZE)", "SYNC", 144, 72, false },
        { "Wide button (TAP, no highlight by design)", "TAP", 280, 72, true },
        { "Long pill (PRESETS)", "Tape Echo", 330, 58, false },
        { "Short pill (<, >)", ">", 52, 50, false },
    };
    // Matched to the rows above by index. A new row needs a place here and a higher count in the
    // loop below.
    const juce::Point<int> rowPlaces[] = {
        { 60, panelTop + 290 }, { 60, panelTop + 424 }, { 60, panelTop + 558 }, { 1080, panelTop + 290 }
    };
    for (int r = 0; r < 4; ++r)
    {
        const auto& row = rows[r];
        const auto place0 = rowPlaces[r];
        caption (g, look, juce::String (row.title) + ": off, on, hovered", place0.x, place0.y, 700);
        for (int s = 0; s < 3; ++s)
        {
            juce::TextButton button (row.text);
            button.setLookAndFeel (&look);
            button.getProperties().set ("wideButton", row.wide);
            // These two get dark text when off and light text when on. They are picked by their
            // label, so renaming one in the table also changes its colours.
            if (juce::String (row.text) == "Tape Echo" || juce::String (row.text) == ">")
            {
                button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff191a1a));
                button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffd2d3d3));
            }
            button.setBounds (0, 0, row.width, row.height);
            stateOf (button, s);
            // Buttons sit 24 pixels apart: the 144 wide pill starts at 60, 228 and 396.
            place (g, button, place0.x + s * (row.width + 24), place0.y + 30);
            button.setLookAndFeel (nullptr);
        }
    }

    int columnX = 1080;
    y = panelTop + 424;
    // Round image buttons with the power symbol.
    caption (g, look, "Round button (power, EQ on, band on): off, on, hovered", columnX, y, 700);
    const auto powerOff =
        juce::ImageCache::getFromMemory (MorvaneBinary::power_off_png, MorvaneBinary::power_off_pngSize);
    const auto powerOn = juce::ImageCache::getFromMemory (MorvaneBinary::power_on_png, MorvaneBinary::power_on_pngSize);
    for (int s = 0; s < 3; ++s)
    {
        juce::ImageButton button;
        button.setLookAndFeel (&look);
        // An ImageButton shows its down image while it is toggled on, so the lit symbol is passed
        // as that one. The empty hover image falls back to the normal one.
        button.setImages (false, true, true, powerOff, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                          juce::Colours::transparentBlack, powerOn, 1.0f, juce::Colours::transparentBlack, 0.0f);
        button.setBounds (0, 0, 66, 66);
        stateOf (button, s);
        place (g, button, columnX + s * 96, y + 30);
        button.setLookAndFeel (nullptr);
    }

    return sheet;
}
} // namespace snapshot

namespace snapshot
{
// Returns an empty image when the window isn't this plug-in's editor.
juce::Image renderPresetMenu (juce::AudioProcessorEditor& window)
{
    auto* editor = dynamic_cast<MorvaneProcessorEditor*> (&window);
    if (editor == nullptr)
        return {};

    // The menu the PRESETS button opens, item by item, drawn by the window's own look.
    juce::PopupMenu menu;
    const auto shape = editor->fillPresetMenu (menu);
    auto& look = editor->getLookAndFeel();
    const int width = 300, itemHeight = shape.standardItemHeight, separatorHeight = itemHeight / 2;

    int height = 8;
    // This pass must size items by the same rule as the drawing pass below, or the last ones would
    // be cut off. With an item height of 22, ten items and two separators need 220 + 22 + 8 = 250
    // pixels. The iterator stays on the top level, so entries of submenus aren't counted.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        height += it.getItem().isSeparator ? separatorHeight : itemHeight;

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, width, height);

    int y = 4;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto h = item.isSeparator ? separatorHeight : itemHeight;
        // Restores the origin at the end of each pass, so y is always measured from the top of the
        // image.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, y);

        if (item.isSectionHeader)
            look.drawPopupMenuSectionHeader (g, { 0, 0, width, h }, item.text);
        else
            look.drawPopupMenuItem (g, { 0, 0, width, h }, item.isSeparator, item.isEnabled, false, item.isTicked,
                                    false, item.text, item.shortcutKeyDescription, nullptr, nullptr);
        // Advances by the height actually used, so a separator moves the next item down by only
        // half a row.
        y += h;
    }

    return image;
}
} // namespace snapshot
