#pragma once
// TCP sockets for the command protocol, in the shape the programs expect from
// Winsock: stream sockets over IPv4, non-blocking once switched so, a count of
// waiting bytes, and a readiness check over several sockets at once.
//
// Every socket is opened close-on-exec, so the programs they start (the game,
// a relaunched agent) never inherit a connection or the listening port.
// Readiness is asked with poll rather than select: descriptor numbers pass
// FD_SETSIZE in a process that also runs a BitTorrent session.
// Sends never raise SIGPIPE: a peer that has gone shows as an error instead.
// Error numbers are the system's own (errno); a would-block is no error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Seam.h"

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 peer: the address in network byte order (as inet_addr gives it),
// the port in host order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// The address for dotted text, in network byte order; 0xFFFFFFFF (INADDR_NONE)
// for text that is not a dotted IPv4 address.
uint32_t InetAddr(const std::string& text);
// Dotted text of an address in network byte order.
std::string InetNtoa(uint32_t address);

constexpr uint32_t kInetAddrNone = 0xFFFFFFFFu;
constexpr uint32_t kInetAddrAny = 0;

// True for the error numbers that mean "try again later", never a failure.
bool IsWouldBlock(int error);

// How many sockets and files the process may hold open at once (its
// descriptor limit); SIZE_MAX when there is no limit.
size_t OpenHandleLimit();

// One socket's entry in a readiness check.
struct PollEntry {
    SocketHandle socket = kInvalidSocket;
    bool wantRead = false;
    bool wantWrite = false;
    // Filled by Sockets::Poll. An error or hang-up on the socket shows as
    // readable and writable, as select reports it, so that the next read or
    // send meets the error itself.
    bool readable = false;
    bool writable = false;
};

// A set of sockets asked about together: the read and write sets of one poll.
class SocketSet {
public:
    void Clear() { entries_.clear(); }
    void AddRead(SocketHandle socket) { Find(socket).wantRead = true; }
    void AddWrite(SocketHandle socket) { Find(socket).wantWrite = true; }
    bool IsReadable(SocketHandle socket) const;
    bool IsWritable(SocketHandle socket) const;
    bool Empty() const { return entries_.empty(); }
    std::vector<PollEntry>& Entries() { return entries_; }

private:
    PollEntry& Find(SocketHandle socket);
    std::vector<PollEntry> entries_;
};

// Each call returns its result and, on failure, the error number in error.
class Sockets {
public:
    virtual ~Sockets() = default;

    // The process-wide start and stop of the socket library (WSAStartup 2.2,
    // WSACleanup). Start returns 0 or an error number.
    virtual int Startup() = 0;
    virtual void Cleanup() = 0;

    // A TCP stream socket over IPv4, close-on-exec and blocking.
    virtual SocketHandle OpenTcp(int& error) = 0;
    virtual bool SetNonBlocking(SocketHandle socket, bool nonBlocking, int& error) = 0;
    // Binding a listener also lets it take its port over at once after a
    // restart, while connections of the previous run still linger.
    virtual bool Bind(SocketHandle socket, const Ipv4Endpoint& local, int& error) = 0;
    virtual bool Listen(SocketHandle socket, int backlog, int& error) = 0;
    // A pending connection, or kInvalidSocket (a would-block error when none
    // waits). The new socket is close-on-exec and keeps the listener's
    // blocking mode.
    virtual SocketHandle Accept(SocketHandle listener, Ipv4Endpoint& peer, int& error) = 0;
    // Blocks until connected on a blocking socket.
    virtual bool Connect(SocketHandle socket, const Ipv4Endpoint& remote, int& error) = 0;
    // The first IPv4 address of a host name or dotted text (network order).
    virtual bool ResolveHost(const std::string& host, uint32_t& address, int& error) = 0;
    // The number of bytes sent or received, or -1 with error set.
    virtual int64_t Send(SocketHandle socket, const void* data, size_t size, int& error) = 0;
    virtual int64_t Receive(SocketHandle socket, void* data, size_t size, int& error) = 0;
    // The bytes waiting to be read (FIONREAD).
    virtual bool BytesWaiting(SocketHandle socket, int& count, int& error) = 0;
    // Readiness of every entry; waits up to timeoutMs (0: not at all).
    // Returns the number of ready entries, or -1 with error set.
    virtual int Poll(std::vector<PollEntry>& entries, int timeoutMs, int& error) = 0;
    virtual void Close(SocketHandle socket) = 0;
};

template <>
Sockets& Seam<Sockets>::Default();

inline Sockets& GetSockets() { return Seam<Sockets>::Get(); }

inline int PollSet(SocketSet& set, int timeoutMs, int& error)
{
    if (set.Empty()) return 0;
    return GetSockets().Poll(set.Entries(), timeoutMs, error);
}

}  // namespace platform
