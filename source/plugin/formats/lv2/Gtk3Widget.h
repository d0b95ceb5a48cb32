#pragma once

#include <functional>
#include <memory>

// A GTK 3 widget that holds the place of a window of another X connection: what a GTK 3 host
// embeds natively. The window lives in the X window of the widget's toplevel, over the widget's
// place in it. Neither a socket nor an X window of the widget's own: GTK would act on those behind
// the framework's back, or lose track of them when a host takes its dialog down in an order of its
// own, and a GTK host exits on any X error it did not expect. Made through the GTK 3 the host has
// loaded already, found at run time, so that the same library still loads in a GTK 2 host (which
// never asks for this widget, and could not have both toolkits in one process).
class Gtk3Widget
{
public:
    struct Events
    {
        // The widget is realized: the id of its toplevel's X window, to create a window in.
        std::function<void (unsigned long)> realized;
        // The widget is about to be unrealized (or destroyed): whatever lives in its toplevel's
        // window for it leaves now, before that window may go.
        std::function<void()> unrealizing;
        // The widget's place in its toplevel's X window: x, y, width, height.
        std::function<void (int, int, int, int)> placed;
        // The widget is shown (mapped) or hidden while its toplevel may stay.
        std::function<void (bool)> shown;
        // From the host's main loop, every few milliseconds while the widget exists.
        std::function<void()> tick;
    };

    // Null where GTK 3 is not in the process (or is missing what is needed). The widget asks for
    // its natural size until it first shows, and for no less than its minimum after.
    static std::unique_ptr<Gtk3Widget> create (int naturalWidth, int naturalHeight, int minWidth, int minHeight,
                                               Events events);

    ~Gtk3Widget();

    void* widget() const noexcept { return area; }

private:
    struct Gtk;
    Gtk3Widget (const Gtk&, Events);

    static void onRealize (void* widget, void* self);
    static void onUnrealize (void* widget, void* self);
    static void onDestroy (void* widget, void* self);
    static void onSizeAllocate (void* widget, const int* allocation, void* self);
    static void onMap (void* widget, void* self);
    static void onUnmap (void* widget, void* self);
    static int onTick (void* self);
    void leave();
    void place (void* widget, int width, int height);

    const Gtk& gtk;
    Events events;
    void* area = nullptr;
    unsigned long handlers[6] {};
    unsigned int timer = 0;
    int minWidth = 0, minHeight = 0;
    bool askingNatural = true;
    bool inside = false;
};
