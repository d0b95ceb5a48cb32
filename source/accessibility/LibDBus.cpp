/*
 * Opens libdbus at run time and fills the table of function pointers, which is handed out only if
 * each listed function was found.
 */
#include "accessibility/LibDBus.h"

#include <dlfcn.h>

namespace accessibility
{
namespace
{
bool load (LibDBus& lib)
{
    // RTLD_LOCAL: our lookups go through dlsym, and nothing of the host's changes.
    void* handle = dlopen ("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;

    bool complete = true;
// For dbus_message_unref this looks up "dbus_message_unref" and stores it in the member of that
// name; one failure keeps `complete` false.
#define MORVANE_LOAD_LIBDBUS_FUNCTION(name)                                                                            \
 lib.name = reinterpret_cast<decltype (lib.name)> (dlsym (handle, #name));                                             \
 complete = complete && lib.name != nullptr;
    MORVANE_LIBDBUS_FUNCTIONS (MORVANE_LOAD_LIBDBUS_FUNCTION)
#undef MORVANE_LOAD_LIBDBUS_FUNCTION

    return complete;
}
} // namespace

const LibDBus* LibDBus::get()
{
    static LibDBus library;
    static const bool loaded = load (library);
    return loaded ? &library : nullptr;
}
} // namespace accessibility
