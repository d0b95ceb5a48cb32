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

    // The loop copies every callback due in one turn before running any, so an earlier one (the
    // session bus turning accessibility off, say) may have deleted this connection by the time
    // ours runs: it asks first.
    juce::LinuxEventLoop::registerFdCallback (fd, [this, stillAlive = std::weak_ptr<bool> (alive)] (int) {
        if (! stillAlive.expired())
            serve();
    });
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
    write();
}

void BusConnection::send (DBusMessage* message)
{
    if (message == nullptr)
        return;

    lib.dbus_connection_send (connection, message, nullptr);
    lib.dbus_message_unref (message);
    write();
}

void BusConnection::write()
{
    // While dispatching, serve() writes once the handler in progress is done.
    if (serving)
    {
        moreToServe = true;
        return;
    }

    // Reading here only fills the library's queue: nothing is dispatched, and a hang-up found
    // now is told from the loop. What was read has left the socket, so the loop would not wake
    // for it: the timer serves it.
    lib.dbus_connection_read_write (connection, 0);
    if (lib.dbus_connection_get_dispatch_status (connection) != DBUS_DISPATCH_COMPLETE)
        startTimer (1);
    else if (lib.dbus_connection_has_messages_to_send (connection))
        startTimer (5);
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

        // Held here: the handler may delete this connection, and the map with it.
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
            // A copy: the owner may delete this connection, and the function with it, from inside.
            const auto closed = onClosed;
            closed();
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    if (const auto incoming = onIncoming; incoming && incoming (message))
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

    // A bound on one turn, so that a client flooding us cannot hold the message thread: the rest
    // waits for the next turn.
    int handedOut = 0;
    constexpr int mostInOneTurn = 256;
    auto status = DBUS_DISPATCH_COMPLETE;

    do
    {
        moreToServe = false;

        // A zero timeout: one pass over the socket, never a wait.
        lib.dbus_connection_read_write (connection, 0);

        do
        {
            status = lib.dbus_connection_dispatch (connection);
            if (stillAlive.expired())
                return;
        } while (status == DBUS_DISPATCH_DATA_REMAINS && ++handedOut < mostInOneTurn);
    } while (moreToServe && handedOut < mostInOneTurn);

    serving = false;

    // The framework's loop watches for reading only (hosts offer no more): what the socket could
    // not take at once is retried shortly, and what is still queued is handed out next turn.
    if (status == DBUS_DISPATCH_DATA_REMAINS || moreToServe)
        startTimer (1);
    else if (lib.dbus_connection_has_messages_to_send (connection))
        startTimer (5);
    else
        stopTimer();
}
} // namespace accessibility
