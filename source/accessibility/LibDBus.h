/*
 * Keeps one list of the libdbus functions that the accessibility code calls and turns it into a
 * table of function pointers, one for each name. MessageWriter, MessageReader and the bridge's
 * Service hold a const reference to that table and call through it, so a call reads like the C
 * function with an object in front. The header's prototypes supply the pointer types, while the
 * addresses are filled in at run time, which is what lets the binary load without the library.
 */
#pragma once

// The reference D-Bus library, opened when first needed rather than linked: a plug-in must load in
// hosts on machines without it, and a window that nobody asks about should not pay for it. Its
// public header gives the types and prototypes; the functions come from dlsym.
#include <dbus/dbus.h>

namespace accessibility
{
// The argument X is itself a macro, applied to each function name in turn, so the names are
// written once however often the list is expanded. No separator stands between entries: the macro
// passed in must supply its own semicolon. A // comment among the entries would swallow the rest
// of the list, because the backslashes join the lines before comments are removed.
#define MORVANE_LIBDBUS_FUNCTIONS(X)                                                                                   \
 X (dbus_error_init)                                                                                                   \
 X (dbus_error_free)                                                                                                   \
 X (dbus_connection_open_private)                                                                                      \
 X (dbus_connection_close)                                                                                             \
 X (dbus_connection_unref)                                                                                             \
 X (dbus_connection_get_unix_fd)                                                                                       \
 X (dbus_connection_get_is_connected)                                                                                  \
 X (dbus_connection_set_exit_on_disconnect)                                                                            \
 X (dbus_connection_read_write)                                                                                        \
 X (dbus_connection_dispatch)                                                                                          \
 X (dbus_connection_get_dispatch_status)                                                                               \
 X (dbus_connection_send)                                                                                              \
 X (dbus_connection_has_messages_to_send)                                                                              \
 X (dbus_connection_add_filter)                                                                                        \
 X (dbus_connection_remove_filter)                                                                                     \
 X (dbus_message_new_method_call)                                                                                      \
 X (dbus_message_new_method_return)                                                                                    \
 X (dbus_message_new_error)                                                                                            \
 X (dbus_message_new_signal)                                                                                           \
 X (dbus_message_unref)                                                                                                \
 X (dbus_message_get_type)                                                                                             \
 X (dbus_message_get_path)                                                                                             \
 X (dbus_message_get_interface)                                                                                        \
 X (dbus_message_get_member)                                                                                           \
 X (dbus_message_get_sender)                                                                                           \
 X (dbus_message_get_reply_serial)                                                                                     \
 X (dbus_message_get_no_reply)                                                                                         \
 X (dbus_message_iter_init)                                                                                            \
 X (dbus_message_iter_init_append)                                                                                     \
 X (dbus_message_iter_append_basic)                                                                                    \
 X (dbus_message_iter_open_container)                                                                                  \
 X (dbus_message_iter_close_container)                                                                                 \
 X (dbus_message_iter_get_arg_type)                                                                                    \
 X (dbus_message_iter_get_basic)                                                                                       \
 X (dbus_message_iter_next)                                                                                            \
 X (dbus_message_iter_recurse)

// A caller tests the pointer from get() once and then passes the library on by reference, as
// ScreenReaderBridge does when it creates its Service. Code that holds the reference calls the
// members without testing them one by one. The price is that a name added to the list becomes a
// condition for having the library at all.
struct LibDBus
{
    // The library, or nullptr where it is not installed (or lacks a function we use). Opened once
    // per process and never closed: other code in a host process may hold it too.
    static const LibDBus* get();

// For dbus_message_unref this declares a member of that name with the type void (*)
// (DBusMessage*). The :: picks the global function rather than the member being declared, and
// decltype does not evaluate its operand, so no reference to the symbol reaches the linker.
#define MORVANE_DECLARE_LIBDBUS_FUNCTION(name) decltype (&::name) name = nullptr;
    // Only the helper macro is undefined after this; the list itself stays defined for further
    // expansions.
    MORVANE_LIBDBUS_FUNCTIONS (MORVANE_DECLARE_LIBDBUS_FUNCTION)
#undef MORVANE_DECLARE_LIBDBUS_FUNCTION
};
} // namespace accessibility
