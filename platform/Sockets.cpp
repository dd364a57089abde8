/*
 * Implements the socket interface for IPv4 on the BSD calls, with helpers for address text and for
 * looking up sockets in a polled set. A failing call reports through its return value and copies
 * errno into the error argument, which stays untouched on success. Addresses are kept in network
 * byte order everywhere; ports are in host order and are swapped only next to the system calls.
 * Poll writes its answers into the same kind of entries that SocketSet searches.
 */
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

uint32_t InetAddr(const std::string& text)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return kInetAddrNone;
    return parsed.s_addr;
}

std::string InetNtoa(uint32_t address)
{
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &in, text, sizeof(text))) return std::string();
    return text;
}

// Reads the soft limit afresh at each call. No limit, or a failure to read it, gives SIZE_MAX.
size_t OpenHandleLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}

bool IsWouldBlock(int error)
{
    // An interrupted call did nothing and may simply be made again.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Answers from the flag stored in the entry, without a system call; a socket that is not in the
// set counts as not readable.
bool SocketSet::IsReadable(SocketHandle socket) const
{
    for (const PollEntry& e : entries_)
        if (e.socket == socket) return e.readable;
    return false;
}

bool SocketSet::IsWritable(SocketHandle socket) const
{
    for (const PollEntry& e : entries_)
        if (e.socket == socket) return e.writable;
    return false;
}

// Adds an entry only for a socket not yet in the set, so repeated calls share one entry and its
// flags. Don't keep the reference across a later addition, which may move the entries.
PollEntry& SocketSet::Find(SocketHandle socket)
{
    for (PollEntry& e : entries_)
        if (e.socket == socket) return e;
    PollEntry entry;
    entry.socket = socket;
    entries_.push_back(entry);
    return entries_.back();
}

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(endpoint.port);
    sa.sin_addr.s_addr = endpoint.address;
    return sa;
}

class BsdSockets : public Sockets {
public:
    int Startup() override { return 0; }
    void Cleanup() override {}

    SocketHandle OpenTcp(int& error) override
    {
        // Close-on-exec is set in the same call, leaving no moment in which a child started by
        // another thread could inherit the socket.
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (s < 0) error = errno;
        return s < 0 ? kInvalidSocket : s;
    }

    bool SetNonBlocking(SocketHandle socket, bool nonBlocking, int& error) override
    {
        int flags = ::fcntl(socket, F_GETFL, 0);
        if (flags < 0) {
            error = errno;
            return false;
        }
        // F_SETFL replaces all the status flags, so the others are read first and carried over.
        flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (::fcntl(socket, F_SETFL, flags) < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    bool Bind(SocketHandle socket, const Ipv4Endpoint& local, int& error) override
    {
        // Without it Linux refuses the port while connections that this side
        // closed wait out their TIME_WAIT, which Windows does not.
        int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in sa = ToSockaddr(local);
        if (::bind(socket, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    bool Listen(SocketHandle socket, int backlog, int& error) override
    {
        if (::listen(socket, backlog) < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    SocketHandle Accept(SocketHandle listener, Ipv4Endpoint& peer, int& error) override
    {
        // Windows hands out accepted sockets with the listener's mode.
        int listenerFlags = ::fcntl(listener, F_GETFL, 0);
        int flags = SOCK_CLOEXEC;
        // Linux does not pass the mode on by itself. If the listener's flags can't be read, the
        // new socket is blocking.
        if (listenerFlags >= 0 && (listenerFlags & O_NONBLOCK)) flags |= SOCK_NONBLOCK;
        sockaddr_in sa{};
        socklen_t length = sizeof(sa);
        int s = ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &length, flags);
        if (s < 0) {
            error = errno;
            return kInvalidSocket;
        }
        peer.address = sa.sin_addr.s_addr;
        peer.port = ntohs(sa.sin_port);
        return s;
    }

    bool Connect(SocketHandle socket, const Ipv4Endpoint& remote, int& error) override
    {
        sockaddr_in sa = ToSockaddr(remote);
        int rc;
        do {
            rc = ::connect(socket, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            // On a non-blocking socket EINPROGRESS lands here too: the result is false although
            // the connection is still being made.
            error = errno;
            return false;
        }
        return true;
    }

    bool ResolveHost(const std::string& host, uint32_t& address, int& error) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
        if (rc != 0 || !result) {
            // Resolver codes are not errno numbers. Only EAI_SYSTEM leaves its reason in errno;
            // the rest, such as an unknown name, become EHOSTUNREACH.
            error = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
            if (result) ::freeaddrinfo(result);
            return false;
        }
        // The AF_INET hint makes this cast valid. The first address is taken, and copied out
        // before the list is freed.
        address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(result);
        return true;
    }

    int64_t Send(SocketHandle socket, const void* data, size_t size, int& error) override
    {
        // May take fewer bytes than asked, so the caller must look at the count. Without
        // MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default ends
        // the process.
        ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0) error = errno;
        return n;
    }

    int64_t Receive(SocketHandle socket, void* data, size_t size, int& error) override
    {
        // For a non-zero size, 0 means that the peer has finished sending; it is not an error and
        // leaves error unset.
        ssize_t n = ::recv(socket, data, size, 0);
        if (n < 0) error = errno;
        return n;
    }

    bool BytesWaiting(SocketHandle socket, int& count, int& error) override
    {
        int waiting = 0;
        if (::ioctl(socket, FIONREAD, &waiting) < 0) {
            error = errno;
            return false;
        }
        // Zero doesn't tell an idle connection from one the peer has closed; only a receive does.
        count = waiting;
        return true;
    }

    int Poll(std::vector<PollEntry>& entries, int timeoutMs, int& error) override
    {
        // The agent looks at its few sockets on every pass of its loop: no
        // allocation for a small set.
        pollfd few[16];
        std::vector<pollfd> many;
        pollfd* fds = few;
        // Up to 16 entries use the stack array; the 17th moves the whole set to the vector.
        if (entries.size() > sizeof few / sizeof few[0]) {
            many.resize(entries.size());
            fds = many.data();
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            fds[i].fd = entries[i].socket;
            fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                               (entries[i].wantWrite ? POLLOUT : 0));
            // Cleared before the call, so a failed poll doesn't leave the previous round's answers
            // behind.
            entries[i].readable = entries[i].writable = false;
        }
        int rc = ::poll(fds, entries.size(), timeoutMs);
        if (rc < 0) {
            error = errno;
            return -1;
        }
        int ready = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            short got = fds[i].revents;
            // These conditions are reported even when not asked for. They count as ready in each
            // wanted direction, so the caller's next send or receive meets the error instead of
            // waiting on. With only wantRead set, a hang-up gives readable true and writable
            // false.
            bool failed = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            entries[i].readable = entries[i].wantRead && ((got & POLLIN) || failed);
            entries[i].writable = entries[i].wantWrite && ((got & POLLOUT) || failed);
            // Counts sockets, not directions: one ready both ways adds 1. A failed socket that
            // wants neither adds nothing, so the result can be lower than poll's own.
            if (entries[i].readable || entries[i].writable) ++ready;
        }
        return ready;
    }

    void Close(SocketHandle socket) override
    {
        // Lets a caller pass on the result of a failed OpenTcp or Accept unchecked.
        if (socket != kInvalidSocket) ::close(socket);
    }
};

}  // namespace

template <>
Sockets& Seam<Sockets>::Default()
{
    static BsdSockets sockets;
    return sockets;
}

}  // namespace platform
