// The LV2 plug-in's window: the editor embedded in the host's parent window (X11), or over a GTK 3
// widget of ours for hosts that embed GTK widgets natively (the same window either way), speaking
// to the host through the UI's write function and touch feature, and to the plug-in through
// instance access (the same process, the same processor).

#include "Gtk3Widget.h"
#include "Lv2Plugin.h"
#include "X11Preparation.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return *feature;

    return nullptr;
}

// The window's own limits, as its editor declares them.
struct Limits
{
    int minWidth = 450, minHeight = 300, maxWidth = 1800, maxHeight = 1200;

    explicit Limits (juce::AudioProcessorEditor& editor)
    {
        if (auto* constrainer = editor.getConstrainer())
        {
            minWidth = constrainer->getMinimumWidth();
            minHeight = constrainer->getMinimumHeight();
            maxWidth = constrainer->getMaximumWidth();
            maxHeight = constrainer->getMaximumHeight();
        }
    }

    // The largest 3:2 size within a box, within the limits.
    juce::Rectangle<int> fitThreeByTwo (int width, int height) const
    {
        const auto w = juce::jlimit (minWidth, maxWidth, std::min (width, height * 3 / 2));
        return { w, juce::roundToInt (w / 1.5) };
    }
};

// What the host embeds: any size the host gives it within the window's limits, with the editor at
// the largest 3:2 size inside, centred. The editor's own resizing (its corner) resizes it too.
class Holder : public juce::Component
{
public:
    explicit Holder (juce::AudioProcessorEditor& editorToHold) : editor (editorToHold), limits (editorToHold)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        constrainer.setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
        setSize (editor.getWidth(), editor.getHeight());
    }

    // Once on the desktop: the limits become the window's size hints, which hosts that embed X
    // windows read as the smallest and largest size they may give.
    void limitPeer()
    {
        if (auto* peer = getPeer())
            peer->setConstrainer (&constrainer);
    }

    std::function<void (int, int)> onOwnResize;

    const Limits& getLimits() const noexcept { return limits; }

    void setSizeWithinLimits (int width, int height)
    {
        setSize (juce::jlimit (limits.minWidth, limits.maxWidth, width),
                 juce::jlimit (limits.minHeight, limits.maxHeight, height));
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff161818)); }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> fitting (placing, true);
        const auto fitted = limits.fitThreeByTwo (getWidth(), getHeight());
        editor.setBounds (fitted.withPosition (std::max (0, (getWidth() - fitted.getWidth()) / 2),
                                               std::max (0, (getHeight() - fitted.getHeight()) / 2)));
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (placing || child != &editor || (editor.getWidth() == getWidth() && editor.getHeight() == getHeight()))
            return;

        // The editor resized itself (its corner, a saved size): the window follows, and so does
        // the host.
        setSize (editor.getWidth(), editor.getHeight());
        if (onOwnResize)
            onOwnResize (getWidth(), getHeight());
    }

private:
    juce::AudioProcessorEditor& editor;
    const Limits limits;
    juce::ComponentBoundsConstrainer constrainer;
    bool placing = false;
};

class Lv2Ui : private juce::AudioProcessorListener
{
public:
    Lv2Ui (Lv2Plugin& pluginToShow, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
           const LV2UI_Resize* hostResize, const LV2UI_Touch* hostTouch)
        : plugin (pluginToShow),
          processor (pluginToShow.getProcessor()),
          write (writeFunction),
          controller (hostController),
          resize (hostResize),
          touch (hostTouch)
    {
        messageLoop->windowOpened();

        for (auto* parameter : processor.getParameters())
            parameters.add (dynamic_cast<juce::RangedAudioParameter*> (parameter));

        for (int i = 0; i < paramId::numParameters; ++i)
            portSeen[(size_t) i] = plugin.portValueSeen (i);

        editor.reset (processor.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        holder = std::make_unique<Holder> (*editor);
        holder->onOwnResize = [this] (int width, int height) {
            if (resize != nullptr)
                resize->ui_resize (resize->handle, width, height);
        };
        holder->setVisible (true);
        processor.addListener (this);

        // A host that restored settings without their ports (a session from an older bundle) has
        // the defaults on its controls: it learns the values in effect now.
        for (int i = 0; i < paramId::numParameters; ++i)
            if (auto* parameter = parameters[i];
                parameter != nullptr
                && std::abs (parameter->convertTo0to1 (portSeen[(size_t) i]) - parameter->getValue()) > 1.0e-6f)
                tellHost (i, plain (i));

        // The window's size reaches the host through its size hints and its own size, not
        // through the host's resize feature: hosts that embed X windows take a size given that
        // way as the smallest they may give, and could never shrink the window again.
    }

    ~Lv2Ui() override
    {
        // The widget's signals first: none may reach the window while it goes.
        gtkWidget.reset();
        processor.removeListener (this);

        holder.reset();

        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        messageLoop->windowClosed();
    }

    bool hasWindow() const noexcept { return editor != nullptr; }

    // The window as a child of an X window of the host's (or of our GTK 3 widget's).
    void attach (void* parentWindow)
    {
        holder->addToDesktop (juce::ComponentPeer::windowIsResizable, parentWindow);
        holder->limitPeer();
        keepXErrorsFromHost (frameworkXDisplay());
    }

    // The window over a GTK 3 widget of ours: it opens at its own size, and follows the place the
    // host gives the widget. It comes and goes with the widget's realization, which the host may
    // undo and redo.
    bool embedInGtk3()
    {
        const auto& limits = holder->getLimits();
        gtkWidget = Gtk3Widget::create (holder->getWidth(), holder->getHeight(), limits.minWidth, limits.minHeight,
                                        { [this] (unsigned long id) { attach ((void*) (uintptr_t) id); },
                                          // Before the toplevel's X window may go, which would take
                                          // ours down with it behind the framework's back.
                                          [this] { holder->removeFromDesktop(); },
                                          [this] (int x, int y, int width, int height) {
                                              holder->setTopLeftPosition (x, y);
                                              hostResized (width, height);
                                          },
                                          // A hidden widget (a tab the host switched away from)
                                          // leaves nothing over the toplevel.
                                          [this] (bool shown) { holder->setVisible (shown); },
                                          // GTK hosts need not call the idle interface.
                                          [this] { idle(); } });
        return gtkWidget != nullptr;
    }

    LV2UI_Widget widget() const
    {
        if (gtkWidget != nullptr)
            return gtkWidget->widget();
        return holder != nullptr ? (LV2UI_Widget) holder->getWindowHandle() : nullptr;
    }

    // The host's value of a port, at the window's opening and whenever it changes. A value that
    // is new to the window and is not the echo of what the window wrote reaches the parameter
    // here too, so the knobs follow the host even while no audio runs.
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof (float) || buffer == nullptr || port < lv2ports::firstParameter
            || port >= lv2ports::count)
            return;

        const auto index = (int) (port - lv2ports::firstParameter);
        const auto value = juce::readUnaligned<float> (buffer);

        if (! std::isfinite (value))
            return;

        auto& seen = portSeen[(size_t) index];
        auto& pending = echoPending[(size_t) index];

        if (pending)
        {
            seen = value;
            if (value == written[(size_t) index])
                pending = false;
            return;
        }

        if (value == seen)
            return;

        seen = value;

        if (auto* parameter = parameters[index])
        {
            const auto normalised =
                parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value));
            if (normalised != parameter->getValue())
            {
                const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
                parameter->setValueNotifyingHost (normalised);
            }
        }
    }

    void idle() { messageLoop->deliverPending(); }

    // The host's size for the window (the holder keeps the editor at 3:2 inside it).
    int hostResized (int width, int height)
    {
        if (holder == nullptr || width <= 0 || height <= 0)
            return 1;

        holder->setSizeWithinLimits (width, height);
        return 0;
    }

private:
    float plain (int index) const
    {
        auto* parameter = parameters[index];
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    }

    bool isWindowChange() const
    {
        return juce::MessageManager::existsAndIsCurrentThread() && ! applyingHostValue
               && ! Lv2Plugin::isApplyingPorts();
    }

    void tellHost (int index, float value)
    {
        if (write == nullptr)
            return;

        written[(size_t) index] = value;
        echoPending[(size_t) index] = value != portSeen[(size_t) index];
        plugin.noteWindowWrite (index, value);
        write (controller, lv2ports::forParameter (index), sizeof (float), 0, &value);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Host automation calls this on the audio thread: nothing to do there.
        if (! isWindowChange() || ! juce::isPositiveAndBelow (index, paramId::numParameters))
            return;

        tellHost (index, plain (index));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (touch != nullptr && isWindowChange() && juce::isPositiveAndBelow (index, paramId::numParameters))
            touch->touch (touch->handle, lv2ports::forParameter (index), true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (touch != nullptr && isWindowChange() && juce::isPositiveAndBelow (index, paramId::numParameters))
            touch->touch (touch->handle, lv2ports::forParameter (index), false);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<Lv2MessageLoop> messageLoop;
    Lv2Plugin& plugin;
    MorvaneProcessor& processor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;
    juce::Array<juce::RangedAudioParameter*> parameters;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Holder> holder;
    std::unique_ptr<Gtk3Widget> gtkWidget;

    // Message thread only: the host's port values as the window last heard them, and what the
    // window wrote while its echo is awaited.
    std::array<float, paramId::numParameters> portSeen {};
    std::array<float, paramId::numParameters> written {};
    std::array<bool, paramId::numParameters> echoPending {};
    bool applyingHostValue = false;
};

// The window and its link to the plug-in, whichever host widget it is to live in.
std::unique_ptr<Lv2Ui> makeUi (LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                               const LV2_Feature* const* features)
{
    const auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI);

    if (instance == nullptr || instance->data == nullptr || widget == nullptr)
        return nullptr;

    const auto* resize = findFeature (features, LV2_UI__resize);
    const auto* touch = findFeature (features, LV2_UI__touch);

    prepareX11Atoms();

    auto ui = std::make_unique<Lv2Ui> (*static_cast<Lv2Plugin*> (instance->data), write, controller,
                                       resize != nullptr ? static_cast<const LV2UI_Resize*> (resize->data) : nullptr,
                                       touch != nullptr ? static_cast<const LV2UI_Touch*> (touch->data) : nullptr);
    return ui->hasWindow() ? std::move (ui) : nullptr;
}

LV2UI_Handle instantiateX11Ui (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                               LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto* parent = findFeature (features, LV2_UI__parent);

    if (parent == nullptr)
        return nullptr;

    auto ui = makeUi (write, controller, widget, features);

    if (ui == nullptr)
        return nullptr;

    ui->attach (parent->data);
    *widget = ui->widget();
    return ui.release();
}

// A GTK 3 host's ui:parent, where it gives one, is a GTK container (the host packs the widget
// itself): not used.
LV2UI_Handle instantiateGtk3Ui (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto ui = makeUi (write, controller, widget, features);

    if (ui == nullptr || ! ui->embedInGtk3())
        return nullptr;

    *widget = ui->widget();
    return ui.release();
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) {
        static_cast<Lv2Ui*> (ui)->idle();
        return 0;
    } };
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) {
                                          return static_cast<Lv2Ui*> (ui)->hostResized (width, height);
                                      } };

    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}

const std::string& x11UiUri()
{
    static const std::string uri = std::string (JucePlugin_LV2URI) + lv2ports::uiSuffix;
    return uri;
}

const std::string& gtk3UiUri()
{
    static const std::string uri = std::string (JucePlugin_LV2URI) + lv2ports::gtk3UiSuffix;
    return uri;
}

constexpr LV2UI_Descriptor describeUi (const char* uri, decltype (LV2UI_Descriptor::instantiate) instantiate)
{
    return {
        uri,
        instantiate,
        [] (LV2UI_Handle ui) { delete static_cast<Lv2Ui*> (ui); },
        [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
            static_cast<Lv2Ui*> (ui)->portEvent (port, size, format, buffer);
        },
        uiExtensionData,
    };
}
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptors[] {
        describeUi (gtk3UiUri().c_str(), instantiateGtk3Ui),
        describeUi (x11UiUri().c_str(), instantiateX11Ui),
    };
    return index < std::size (descriptors) ? &descriptors[index] : nullptr;
}
