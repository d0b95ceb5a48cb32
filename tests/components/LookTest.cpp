// The look-and-feel's drawing rules, checked on the pictures it draws, and its place as the
// process-wide default while it lives.

#include "components/Look.h"
#include "support/Gui.h"

#include <MorvaneBinary.h>

namespace
{
enum class Family
{
    grey,
    green,
    none
};

juce::Image drawButton (Look& look, int w, int h, bool wide, bool hovered, bool enabled = true)
{
    juce::TextButton button;
    button.setLookAndFeel (&look);
    button.getProperties().set ("wideButton", wide);
    button.getProperties().set (Look::drawAsHoveredProperty, hovered);
    button.setEnabled (enabled);
    button.setBounds (0, 0, w, h);
    auto image = button.createComponentSnapshot (button.getLocalBounds());
    button.setLookAndFeel (nullptr);
    return image;
}

// The off pictures: pills and rounds are grey, long pills light green.
Family familyAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    if (c.getAlpha() < 128)
        return Family::none;
    return c.getGreen() > c.getRed() + 40 ? Family::green : Family::grey;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct ShapeCase
{
    int w, h;
    bool wide;
    Family family;    // which picture shows in the button's middle
    bool highlighted; // whether hovering adds the highlight
};

void PrintTo (const ShapeCase& c, std::ostream* out)
{
    *out << c.w << " x " << c.h << (c.wide ? ", wide" : "");
}

class LookShapes : public GuiTest, public ::testing::WithParamInterface<ShapeCase>
{};
} // namespace

TEST_P (LookShapes, PictureAndHighlightFollowTheButtonsShape)
{
    const auto c = GetParam();
    Look look;
    const auto plain = drawButton (look, c.w, c.h, c.wide, false);
    const auto hovered = drawButton (look, c.w, c.h, c.wide, true);

    // Middle of the right half: inside the stretched middle of the sliced shapes.
    EXPECT_EQ (familyAt (plain, c.w / 2, c.h / 2), c.family);
    EXPECT_EQ (! sameImage (plain, hovered), c.highlighted);

    // A disabled button never shows the highlight.
    EXPECT_TRUE (sameImage (plain, drawButton (look, c.w, c.h, c.wide, true, false)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Table, LookShapes,
    testing::Values (ShapeCase { 250, 100, true, Family::grey, false }, // wide: the grey pill, stretched, no highlight
                     ShapeCase { 250, 100, false, Family::green, true }, // same size without the property: long pill
                     ShapeCase { 80, 80, false, Family::grey, true },    // square: round
                     ShapeCase { 200, 100, false, Family::grey, true },  // 2:1 and up to a pixel off: whole pill
                     ShapeCase { 199, 100, false, Family::grey, true },
                     ShapeCase { 201, 100, false, Family::grey, true },
                     ShapeCase { 202, 100, false, Family::green, true }, // wider: long pill
                     ShapeCase { 150, 100, false, Family::green, true }, // between square and 2:1: long pill's ends
                     ShapeCase { 60, 100, false, Family::none, true }),  // narrower than high: only the highlight
    [] (const testing::TestParamInfo<ShapeCase>& info) {
        const auto& c = info.param;
        return std::to_string (c.w) + "x" + std::to_string (c.h) + (c.wide ? "_wide" : "");
    });
// clang-format on

TEST_F (GuiTest, SquareButtonShowsTheWholeRoundPicture)
{
    Look look;
    const auto drawn = drawButton (look, 100, 100, false, false);

    juce::Image expected (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (expected);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (juce::ImageCache::getFromMemory (MorvaneBinary::round_off_png, MorvaneBinary::round_off_pngSize),
                     { 0.0f, 0.0f, 100.0f, 100.0f }, juce::RectanglePlacement::stretchToFit);
    }
    EXPECT_TRUE (sameImage (drawn, expected));
}

// The value text lights green with its hovered knob and stays grey on a disabled one, decided as
// it is drawn: painting changes nothing on the knob.
TEST_F (GuiTest, KnobValueBoxFollowsHoverAndDisabledKnobStaysGrey)
{
    Look look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setLookAndFeel (&look);
    knob.setBounds (0, 0, 90, 110);
    knob.setValue (5.0);

    // Text pixels in the value box below the knob picture: green ones and grey ones.
    auto textPixels = [&knob] {
        const auto before = knob.findColour (juce::Slider::textBoxTextColourId);
        const auto picture = knob.createComponentSnapshot (knob.getLocalBounds());
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId), before);

        int green = 0, grey = 0;
        for (int y = 90; y < 110; ++y)
            for (int x = 0; x < 90; ++x)
                if (const auto c = picture.getPixelAt (x, y); c.getAlpha() > 40)
                {
                    if (c.getGreen() > 120 && c.getRed() < 90)
                        ++green;
                    else if (c.getRed() > 100 && std::abs (c.getRed() - c.getGreen()) < 10)
                        ++grey;
                }
        return std::pair { green, grey };
    };

    const auto plain = textPixels();
    EXPECT_EQ (plain.first, 0);
    EXPECT_GT (plain.second, 5);

    knob.getProperties().set (Look::drawAsHoveredProperty, true);
    knob.repaint();
    EXPECT_GT (textPixels().first, 5);

    knob.setEnabled (false);
    const auto disabled = textPixels();
    EXPECT_EQ (disabled.first, 0);
    EXPECT_GT (disabled.second, 5);
    knob.setLookAndFeel (nullptr);
}

TEST_F (GuiTest, LabelsShareOneHeightInTheEmbeddedFace)
{
    Look look;
    look.labelFontHeight = 11.7f;
    juce::Label label ({}, "WOW");
    label.setFont (compat::makePlainFont (30.0f));
    const auto font = look.getLabelFont (label);

    EXPECT_FLOAT_EQ (font.getHeight(), 11.7f);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 11.7f);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_TRUE (font.getTypefacePtr()->getName().containsIgnoreCase ("Spartan"));
}

// Two windows in one host process each own a Look; whichever closes first, the default must
// always be a Look that is still alive, or the framework's own once none is.
TEST_F (GuiTest, DefaultLookIsAlwaysOneThatLives)
{
    auto& frameworks = juce::LookAndFeel::getDefaultLookAndFeel();

    for (bool firstGoesFirst : { true, false })
    {
        auto first = std::make_unique<Look>();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
        auto second = std::make_unique<Look>();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second.get());

        auto& goesFirst = firstGoesFirst ? first : second;
        auto& stays = firstGoesFirst ? second : first;
        goesFirst.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), stays.get());

        stays.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &frameworks);
    }
}

// A menu is round only where its window can be see-through (a compositor runs); in an opaque
// window every pixel is painted, the corners too, at full alpha.
TEST_F (GuiTest, PopupMenuCornersFollowTheCompositor)
{
    Look look;
    for (auto seeThrough : { false, true })
    {
        SCOPED_TRACE (seeThrough);
        look.menuWindowsSeeThrough = [seeThrough] { return seeThrough; };
        juce::Image image (juce::Image::ARGB, 120, 80, true);
        {
            juce::Graphics g (image);
            look.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
        }
        for (auto corner : { juce::Point<int> (0, 0), { 119, 0 }, { 0, 79 }, { 119, 79 } })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), seeThrough ? 0 : 255);
        EXPECT_EQ (image.getPixelAt (60, 40).getAlpha(), seeThrough ? 0xd9 : 255);
    }
}

// The choice in effect (the preset, a knob's curve) carries a mark before its text, nothing else.
TEST_F (GuiTest, PopupMenuMarksTheTickedItem)
{
    Look look;
    auto draw = [&] (bool ticked) {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, ticked, false, "Tape Echo", {}, nullptr,
                                nullptr);
        return image;
    };
    const auto ticked = draw (true), plain = draw (false);
    const auto textLeft = [] (const juce::Image& image) {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    return x;
        return image.getWidth();
    };

    EXPECT_FALSE (sameImage (ticked, plain));
    EXPECT_LT (textLeft (ticked), textLeft (plain));
    // Right of the mark, the same item.
    const auto right = juce::Rectangle<int> (textLeft (plain), 0, 200 - textLeft (plain), 24);
    EXPECT_TRUE (sameImage (ticked.getClippedImage (right), plain.getClippedImage (right)));
}

// Labels of the framework's own windows (the standalone app's audio settings, a dialog) keep the
// size they were made with, whatever the plug-in window's size makes the window's labels.
TEST_F (GuiTest, LabelsOutsideThePluginWindowKeepTheirSize)
{
    Look look;
    for (auto size : { 5.85f, 23.4f })
    {
        look.labelFontHeight = size;
        juce::TopLevelWindow dialog ("Audio/MIDI Settings", false);
        juce::Label label ({}, "Active output channels:");
        label.setFont (compat::makePlainFont (15.0f));
        dialog.addAndMakeVisible (label);
        EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 15.0f);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 15.0f);
    }
}

// The "<" and ">" buttons are 34 x 33 at the default size: the short pill's three pieces must meet
// without a slit, whatever the height's parity.
TEST_F (GuiTest, ShortPillPiecesMeetAtOddHeights)
{
    Look look;
    for (auto [w, h] : { std::pair { 34, 33 }, { 34, 32 }, { 61, 41 } })
    {
        SCOPED_TRACE (h);
        const auto image = drawButton (look, w, h, false, false);
        for (int x = h / 4; x < w - h / 4; ++x)
            EXPECT_EQ (image.getPixelAt (x, h / 2).getAlpha(), 255) << "column " << x;
    }
}

namespace
{
// The box around the pixels of a picture that pass a test.
template <typename Test>
juce::Rectangle<int> extentOf (const juce::Image& image, Test test)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}
} // namespace

// The warning icon is drawn whole, clear of the window's edges, and left of the text it comes with.
TEST_F (GuiTest, AlertIconIsWholeAndBesideTheText)
{
    if (! gui::hasScreen())
        GTEST_SKIP() << "dialogs need a screen";
    Look look;
    juce::AlertWindow alert ("Cannot save the preset", "The folder cannot be written to.",
                             juce::MessageBoxIconType::WarningIcon);
    alert.addButton ("OK", 1);
    const auto picture = alert.createComponentSnapshot (alert.getLocalBounds());

    const auto icon = extentOf (picture, [] (juce::Colour c) { return c == juce::Colour (Look::focusColour); });
    ASSERT_FALSE (icon.isEmpty());
    EXPECT_TRUE (picture.getBounds().reduced (4).contains (icon)) << icon.toString();

    // The title's and message's pixels (the light text colour) all lie right of the icon. The
    // outline, in the same colour, is left out.
    const juce::Rectangle<int> inside { 3, 3, picture.getWidth() - 6, icon.getBottom() - 3 };
    const auto text = extentOf (picture.getClippedImage (inside),
                                [] (juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; })
                      + inside.getPosition();
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GT (text.getX(), icon.getRight()) << text.toString() << " " << icon.toString();
}

// A menu item's text is as large as a heading's in the rows the window opens the menu with.
TEST_F (GuiTest, MenuItemsAreAsLargeAsTheHeadings)
{
    Look look;
    const auto row = look.minimumMenuItemHeight();
    auto capitals = [&] (bool heading) {
        juce::Image image (juce::Image::ARGB, 300, row, true);
        juce::Graphics g (image);
        if (heading)
            look.drawPopupMenuSectionHeader (g, { 0, 0, 300, row }, "FACTORY");
        else
            look.drawPopupMenuItem (g, { 0, 0, 300, row }, false, true, false, false, false, "FACTORY", {}, nullptr,
                                    nullptr);
        return extentOf (image.getClippedImage ({ 0, 1, 300, row - 1 }),
                         [] (juce::Colour c) { return c.getAlpha() > 128; })
            .getHeight();
    };
    EXPECT_NEAR (capitals (false), capitals (true), 1);
}

// At the smallest window size the "<" and ">" buttons are 17 x 16: their arrows must still read.
TEST_F (GuiTest, ArrowButtonsStayReadableWhenSmall)
{
    Look look;
    juce::TextButton arrow ("<");
    arrow.setLookAndFeel (&look);
    arrow.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    arrow.setBounds (0, 0, 17, 16);
    const auto picture = arrow.createComponentSnapshot (arrow.getLocalBounds());
    arrow.setLookAndFeel (nullptr);

    const auto glyph = extentOf (picture, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90; });
    // The 8 px minimum draws a glyph 4 px tall with JUCE 7 and 3 px with JUCE 8, which sets font
    // heights differently.
    EXPECT_GE (glyph.getHeight(), 3) << glyph.toString();
}
