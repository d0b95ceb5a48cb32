// The LV2 plug-in's window: the editor embedded in the host's parent window (X11), speaking to the
// host through the UI's write function and touch feature, and to the plug-in through instance
// access (the same process, the same processor).

#include "Lv2Plugin.h"
#include "X11Preparation.h"

#include "editor/MorvaneProcessorEditor.h"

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

// The largest 3:2 size within a box, within the window's limits.
juce::Rectangle<int> fitThreeByTwo (int width, int height)
{
    using Editor = MorvaneProcessorEditor;
    const auto w = juce::jlimit ((int) Editor::minWidth, (int) Editor::maxWidth, std::min (width, height * 3 / 2));
    return { w, juce::roundToInt (w / 1.5) };
}

class Lv2Ui : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    Lv2Ui (Lv2Plugin& pluginToShow, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
           void* parentWindow, const LV2UI_Resize* hostResize, const LV2UI_Touch* hostTouch)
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

        editor->setOpaque (true);
        editor->setVisible (true);
        editor->addToDesktop (0, parentWindow);
        editor->addComponentListener (this);
        processor.addListener (this);

        // A host that restored settings without their ports (a session from an older bundle) has
        // the defaults on its controls: it learns the values in effect now.
        for (int i = 0; i < paramId::numParameters; ++i)
            if (const auto value = plain (i); parameters[i] != nullptr && value != portSeen[(size_t) i])
                tellHost (i, value);

        reportSize();
    }

    ~Lv2Ui() override
    {
        processor.removeListener (this);

        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        messageLoop->windowClosed();
    }

    bool hasWindow() const noexcept { return editor != nullptr; }
    LV2UI_Widget widget() const { return editor != nullptr ? (LV2UI_Widget) editor->getWindowHandle() : nullptr; }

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

    // The host's size for the window: the largest 3:2 size within it, centred (a box of another
    // shape shows the whole window with a margin, never a cut-off one).
    int hostResized (int width, int height)
    {
        if (editor == nullptr || width <= 0 || height <= 0)
            return 1;

        const auto fitted = fitThreeByTwo (width, height);
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        editor->setBounds (fitted.withPosition (std::max (0, (width - fitted.getWidth()) / 2),
                                                std::max (0, (height - fitted.getHeight()) / 2)));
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

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! resizingForHost)
            reportSize();
    }

    void reportSize()
    {
        if (resize != nullptr && editor != nullptr)
            resize->ui_resize (resize->handle, editor->getWidth(), editor->getHeight());
    }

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

    // Message thread only: the host's port values as the window last heard them, and what the
    // window wrote while its echo is awaited.
    std::array<float, paramId::numParameters> portSeen {};
    std::array<float, paramId::numParameters> written {};
    std::array<bool, paramId::numParameters> echoPending {};
    bool applyingHostValue = false;
    bool resizingForHost = false;
};

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto* parent = findFeature (features, LV2_UI__parent);
    const auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI);

    if (parent == nullptr || instance == nullptr || instance->data == nullptr || widget == nullptr)
        return nullptr;

    const auto* resize = findFeature (features, LV2_UI__resize);
    const auto* touch = findFeature (features, LV2_UI__touch);

    prepareX11Atoms();

    auto ui = std::make_unique<Lv2Ui> (*static_cast<Lv2Plugin*> (instance->data), write, controller, parent->data,
                                       resize != nullptr ? static_cast<const LV2UI_Resize*> (resize->data) : nullptr,
                                       touch != nullptr ? static_cast<const LV2UI_Touch*> (touch->data) : nullptr);

    if (! ui->hasWindow())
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

const std::string& uiUri()
{
    static const std::string uri = std::string (JucePlugin_LV2URI) + lv2ports::uiSuffix;
    return uri;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor descriptor {
        uiUri().c_str(),
        instantiateUi,
        [] (LV2UI_Handle ui) { delete static_cast<Lv2Ui*> (ui); },
        [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
            static_cast<Lv2Ui*> (ui)->portEvent (port, size, format, buffer);
        },
        uiExtensionData,
    };
    return index == 0 ? &descriptor : nullptr;
}
