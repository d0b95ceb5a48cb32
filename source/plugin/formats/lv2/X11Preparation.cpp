#include "X11Preparation.h"

#include <dlfcn.h>

#include <array>

namespace
{
// Only what is called here, declared as libX11 declares it.
struct Display;
using OpenDisplay = Display* (*) (const char*);
using InternAtom = unsigned long (*) (Display*, const char*, int);
using CloseDisplay = int (*) (Display*);
// The start of XErrorEvent, as Xlib declares it.
struct ErrorEvent
{
    int type;
    Display* display;
};
using ErrorHandler = int (*) (Display*, ErrorEvent*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

Display* frameworkConnection = nullptr;
ErrorHandler hostHandler = nullptr;

int passHostItsErrors (Display* display, ErrorEvent* event)
{
    if (display == frameworkConnection || hostHandler == nullptr)
        return 0;
    return hostHandler (display, event);
}

constexpr std::array names {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_MOTIF_WM_HINTS",
};
} // namespace

void prepareX11Atoms()
{
    static const bool done = [] {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return false;

        auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        auto close = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));

        if (open != nullptr && intern != nullptr && close != nullptr)
            if (auto* display = open (nullptr))
            {
                for (const auto* name : names)
                    intern (display, name, 0);

                close (display);
            }

        // The library stays loaded: the framework's own use of it follows at once.
        return true;
    }();

    (void) done;
}

void keepXErrorsFromHost (void* frameworkDisplay)
{
    if (frameworkDisplay == nullptr)
        return;

    // The framework keeps one connection for as long as the library is loaded.
    frameworkConnection = static_cast<Display*> (frameworkDisplay);

    static const bool installed = [] {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        auto set = library != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")) : nullptr;

        if (set == nullptr)
            return false;

        Dl_info self {};
        if (dladdr (reinterpret_cast<void*> (&passHostItsErrors), &self) == 0 || self.dli_fname == nullptr
            || dlopen (self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
            return false;

        // Xlib's default handler, which exits too, where the host set none.
        hostHandler = set (&passHostItsErrors);
        return true;
    }();

    (void) installed;
}
