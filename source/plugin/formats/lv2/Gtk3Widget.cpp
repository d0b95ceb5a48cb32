#include "Gtk3Widget.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

// Only what is called here, declared as GTK 3, GDK, GObject and GLib declare it
// (gtk/gtkdrawingarea.h, gtk/gtkwidget.h, gdk/gdkwindow.h, gdk/x11/gdkx11window.h, gobject/gsignal.h,
// glib/gmain.h): the library is not linked, so that a GTK 2 host can load it. The handle finds GDK's,
// GLib's and GObject's functions too: GTK depends on them.
struct Gtk3Widget::Gtk
{
    using Callback = void (*)();
    using SourceFunc = int (*) (void*);

    explicit Gtk (void* gtk) : library (gtk) {}

    template <typename Function>
    Function get (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    void* library;
    void* (*drawingAreaNew)() = get<decltype (drawingAreaNew)> ("gtk_drawing_area_new");
    void* (*getWindow) (void*) = get<decltype (getWindow)> ("gtk_widget_get_window");
    void* (*getToplevel) (void*) = get<decltype (getToplevel)> ("gdk_window_get_toplevel");
    int (*getOrigin) (void*, int*, int*) = get<decltype (getOrigin)> ("gdk_window_get_origin");
    unsigned long (*getXid) (void*) = get<decltype (getXid)> ("gdk_x11_window_get_xid");
    void (*setSizeRequest) (void*, int, int) = get<decltype (setSizeRequest)> ("gtk_widget_set_size_request");
    // The allocation is a GdkRectangle: x, y, width, height.
    void (*getAllocation) (void*, int*) = get<decltype (getAllocation)> ("gtk_widget_get_allocation");
    int (*getMapped) (void*) = get<decltype (getMapped)> ("gtk_widget_get_mapped");
    unsigned long (*connect) (void*, const char*, Callback, void*, void*, int) =
        get<decltype (connect)> ("g_signal_connect_data");
    void (*disconnect) (void*, unsigned long) = get<decltype (disconnect)> ("g_signal_handler_disconnect");
    unsigned int (*timeoutAdd) (unsigned int, SourceFunc, void*) = get<decltype (timeoutAdd)> ("g_timeout_add");
    int (*sourceRemove) (unsigned int) = get<decltype (sourceRemove)> ("g_source_remove");

    static constexpr int connectAfter = 1; // G_CONNECT_AFTER

    bool complete() const
    {
        return drawingAreaNew != nullptr && getWindow != nullptr && getToplevel != nullptr && getOrigin != nullptr
               && getXid != nullptr && setSizeRequest != nullptr && getAllocation != nullptr
               && getMapped != nullptr && connect != nullptr && disconnect != nullptr && timeoutAdd != nullptr
               && sourceRemove != nullptr;
    }

    // GTK 3 as the host loaded it: never loaded here, where it is not in the process already. The
    // handle stays: the host keeps GTK loaded while any widget of it lives.
    static const Gtk* find()
    {
        static const Gtk gtk (dlopen ("libgtk-3.so.0", RTLD_NOLOAD | RTLD_LAZY | RTLD_LOCAL));
        return gtk.complete() ? &gtk : nullptr;
    }
};

std::unique_ptr<Gtk3Widget> Gtk3Widget::create (int naturalWidth, int naturalHeight, int minWidth, int minHeight,
                                                Events events)
{
    const auto* gtk = Gtk::find();

    if (gtk == nullptr)
        return nullptr;

    std::unique_ptr<Gtk3Widget> made (new Gtk3Widget (*gtk, std::move (events)));

    if (made->area == nullptr)
        return nullptr;

    made->minWidth = minWidth;
    made->minHeight = minHeight;
    // GTK takes a widget's natural size no smaller than its minimum, and a drawing area's own is
    // nothing: the window opens at its own size only if that is the minimum asked for, until it
    // shows.
    gtk->setSizeRequest (made->area, std::max (naturalWidth, minWidth), std::max (naturalHeight, minHeight));
    return made;
}

Gtk3Widget::Gtk3Widget (const Gtk& functions, Events eventsToSend) : gtk (functions), events (std::move (eventsToSend))
{
    area = gtk.drawingAreaNew();

    if (area == nullptr)
        return;

    const auto callback = [] (auto function) { return reinterpret_cast<Gtk::Callback> (function); };
    // After GTK's own handler, which makes the X window; before its own unrealize, which ends it.
    handlers[0] = gtk.connect (area, "realize", callback (&onRealize), this, nullptr, Gtk::connectAfter);
    handlers[1] = gtk.connect (area, "unrealize", callback (&onUnrealize), this, nullptr, 0);
    handlers[2] = gtk.connect (area, "destroy", callback (&onDestroy), this, nullptr, 0);
    handlers[3] = gtk.connect (area, "size-allocate", callback (&onSizeAllocate), this, nullptr, Gtk::connectAfter);
    handlers[4] = gtk.connect (area, "map", callback (&onMap), this, nullptr, Gtk::connectAfter);
    handlers[5] = gtk.connect (area, "unmap", callback (&onUnmap), this, nullptr, 0);
    timer = gtk.timeoutAdd (15, &onTick, this);
}

Gtk3Widget::~Gtk3Widget()
{
    if (timer != 0)
        gtk.sourceRemove (timer);

    leave();

    if (area != nullptr)
        for (const auto handler : handlers)
            gtk.disconnect (area, handler);
}

void Gtk3Widget::leave()
{
    if (std::exchange (inside, false) && events.unrealizing)
        events.unrealizing();
}

void Gtk3Widget::onRealize (void* widget, void* self)
{
    auto& me = *static_cast<Gtk3Widget*> (self);
    auto* window = me.gtk.getWindow (widget);
    // A toplevel's GDK window is always an X window of its own (the widget's is drawn into it).
    auto* toplevel = window != nullptr ? me.gtk.getToplevel (window) : nullptr;
    const auto id = toplevel != nullptr ? me.gtk.getXid (toplevel) : 0;

    if (id == 0 || me.inside)
        return;

    me.inside = true;
    if (me.events.realized)
        me.events.realized (id);

    // GTK allocates a widget before it realizes it (when its toplevel first shows): the place it
    // has already.
    int allocation[4] {};
    me.gtk.getAllocation (widget, allocation);
    me.place (widget, allocation[2], allocation[3]);
}

void Gtk3Widget::onUnrealize (void*, void* self)
{
    static_cast<Gtk3Widget*> (self)->leave();
}

void Gtk3Widget::onDestroy (void*, void* self)
{
    auto& me = *static_cast<Gtk3Widget*> (self);
    me.leave();
    // GTK disconnects every handler of a destroyed widget itself.
    me.area = nullptr;
}

// The allocation is a GdkRectangle: x, y, width, height, relative to the parent widget's window.
void Gtk3Widget::onSizeAllocate (void* widget, const int* allocation, void* self)
{
    if (allocation != nullptr)
        static_cast<Gtk3Widget*> (self)->place (widget, allocation[2], allocation[3]);
}

// The widget's own GDK window is where GTK placed the widget, and tells where that is in the
// toplevel's.
void Gtk3Widget::place (void* widget, int width, int height)
{
    auto* window = gtk.getWindow (widget);

    if (! inside || window == nullptr || width <= 1 || height <= 1 || ! events.placed)
        return;

    int x = 0, y = 0, topX = 0, topY = 0;
    gtk.getOrigin (window, &x, &y);
    gtk.getOrigin (gtk.getToplevel (window), &topX, &topY);
    events.placed (x - topX, y - topY, width, height);
}

void Gtk3Widget::onMap (void*, void* self)
{
    auto& me = *static_cast<Gtk3Widget*> (self);
    if (me.inside && me.events.shown)
        me.events.shown (true);
}

void Gtk3Widget::onUnmap (void*, void* self)
{
    auto& me = *static_cast<Gtk3Widget*> (self);
    if (me.inside && me.events.shown)
        me.events.shown (false);
}

int Gtk3Widget::onTick (void* self)
{
    auto& me = *static_cast<Gtk3Widget*> (self);

    // Once the host's window has shown at the natural size, the host may shrink it to the minimum.
    if (me.askingNatural && me.area != nullptr && me.gtk.getMapped (me.area))
    {
        me.askingNatural = false;
        me.gtk.setSizeRequest (me.area, me.minWidth, me.minHeight);
    }

    if (me.events.tick)
        me.events.tick();

    return 1; // G_SOURCE_CONTINUE: removed in the destructor
}
