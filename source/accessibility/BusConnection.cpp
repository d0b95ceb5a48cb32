#include "accessibility/BusConnection.h"

namespace accessibility
{
namespace
{
// The first entry of an address list that is a local socket.
juce::String localAddress (const juce::String& addresses)
{
    for (const auto& entry : juce::StringArray::fromTokens (addresses, ";", ""))
        if (entry.trim().startsWith ("unix:"))
            return entry.trim();
    return {};
}
} // namespace

std::unique_ptr<BusConnection> BusConnection::open (const LibDBus& lib, const juce::String& address)
{
    const auto local = localAddress (address);
    if (local.isEmpty())
        return nullptr;

    // Connecting a local socket answers at once; the greeting and everything after it travel
    // through serve().
    DBusError error;
    lib.dbus_error_init (&error);
    auto* connection = lib.dbus_connection_open_private (local.toRawUTF8(), &error);
    lib.dbus_error_free (&error);
    if (connection == nullptr)
        return nullptr;

    lib.dbus_connection_set_exit_on_disconnect (connection, FALSE);

    int fd = -1;
    if (! lib.dbus_connection_get_unix_fd (connection, &fd) || fd < 0)
    {
        lib.dbus_connection_close (connection);
        lib.dbus_connection_unref (connection);
        return nullptr;
    }

    std::unique_ptr<BusConnection> bus (new BusConnection (lib, connection, fd));

    bus->call (lib.dbus_message_new_method_call ("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "Hello"),
               [b = bus.get()] (DBusMessage* reply) {
                   if (reply == nullptr)
                       return;
                   MessageReader r (b->lib, reply);
                   b->name = r.string();
                   if (b->onNamed)
                       b->onNamed();
               });
    return bus;
}

BusConnection::BusConnection (const LibDBus& l, DBusConnection* c, int socket) : lib (l), connection (c), fd (socket)
{
    lib.dbus_connection_add_filter (connection, &BusConnection::filter, this, nullptr);
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { serve(); });
}

BusConnection::~BusConnection()
{
    *alive = false;
    stopTimer();
    juce::LinuxEventLoop::unregisterFdCallback (fd);
    lib.dbus_connection_remove_filter (connection, &BusConnection::filter, this);
    lib.dbus_connection_close (connection);
    lib.dbus_connection_unref (connection);
}

void BusConnection::call (DBusMessage* message, ReplyHandler onReply)
{
    if (message == nullptr)
        return;

    dbus_uint32_t serial = 0;
    if (lib.dbus_connection_send (connection, message, &serial))
        awaited[serial] = std::move (onReply);
    lib.dbus_message_unref (message);
    serve();
}

void BusConnection::send (DBusMessage* message)
{
    if (message == nullptr)
        return;

    lib.dbus_connection_send (connection, message, nullptr);
    lib.dbus_message_unref (message);
    serve();
}

DBusHandlerResult BusConnection::filter (DBusConnection*, DBusMessage* message, void* self)
{
    return static_cast<BusConnection*> (self)->handle (message);
}

DBusHandlerResult BusConnection::handle (DBusMessage* message)
{
    const auto type = lib.dbus_message_get_type (message);

    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)
    {
        const auto found = awaited.find (lib.dbus_message_get_reply_serial (message));
        if (found == awaited.end())
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

        auto onReply = std::move (found->second);
        awaited.erase (found);
        if (onReply)
            onReply (type == DBUS_MESSAGE_TYPE_ERROR ? nullptr : message);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    if (type == DBUS_MESSAGE_TYPE_SIGNAL && juce::String (lib.dbus_message_get_member (message)) == "Disconnected"
        && juce::String (lib.dbus_message_get_interface (message)) == DBUS_INTERFACE_LOCAL)
    {
        if (! closedReported && onClosed)
        {
            closedReported = true;
            onClosed();
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    if (onIncoming && onIncoming (message))
        return DBUS_HANDLER_RESULT_HANDLED;

    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void BusConnection::serve()
{
    // The library's dispatching is not re-entrant: what a handler sends is written once the
    // dispatching in progress is done.
    if (serving)
    {
        moreToServe = true;
        return;
    }

    // Whatever a handler does may end this connection: stop as soon as it has.
    const std::weak_ptr<bool> stillAlive = alive;
    serving = true;

    do
    {
        moreToServe = false;

        // A zero timeout: one pass over the socket, never a wait.
        lib.dbus_connection_read_write (connection, 0);

        while (lib.dbus_connection_dispatch (connection) == DBUS_DISPATCH_DATA_REMAINS)
            if (stillAlive.expired())
                return;

        if (stillAlive.expired())
            return;
    } while (moreToServe);

    serving = false;

    // The framework's loop watches for reading only (hosts offer no more): what the socket could
    // not take at once is retried shortly.
    if (lib.dbus_connection_has_messages_to_send (connection))
        startTimer (5);
    else
        stopTimer();
}
} // namespace accessibility
