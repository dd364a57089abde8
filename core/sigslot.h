#pragma once
// Typed signals between managers and screens. A signal keeps its connections to
// methods of receiver objects and calls them all when emitted. Every signal and
// every receiver owns a recursive lock, and a receiver disconnects itself from
// every signal when it is destroyed, so a signal never calls a dead object.
//
// Lock order: signal, then receiver (connecting, emitting, destroying a signal);
// receiver, then signal (destroying a receiver). Both programs connect, emit and
// destroy on their main threads, so the two orders never meet.
//
//     class Screen : public sigslot::has_slots { public: void OnStatus(int); };
//     sigslot::signal1<int> status;
//     status.connect(&screen, &Screen::OnStatus);
//     status(3);
#include <list>
#include <memory>
#include <set>

#include "platform/RecursiveLock.h"

namespace sigslot {

// The lock policy: each object owns a recursive lock; a copy gets a new lock of its own.
class multi_threaded_local {
public:
    multi_threaded_local() = default;
    multi_threaded_local(const multi_threaded_local&) {}
    multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
    virtual ~multi_threaded_local() = default;

    virtual void lock() { lock_.Lock(); }
    virtual void unlock() { lock_.Unlock(); }

private:
    platform::RecursiveLock lock_;
};

// Holds an object's lock for one scope.
class lock_block {
public:
    explicit lock_block(multi_threaded_local* owner) : owner_(owner) { owner_->lock(); }
    ~lock_block() { owner_->unlock(); }
    lock_block(const lock_block&) = delete;
    lock_block& operator=(const lock_block&) = delete;

private:
    multi_threaded_local* owner_;
};

class has_slots;

// What a receiver needs from the signals it is connected to.
class _signal_base : public multi_threaded_local {
public:
    // Drop every connection bound to the receiver.
    virtual void slot_disconnect(has_slots* receiver) = 0;
    // Bind a copy of every connection of the old receiver to the new one.
    virtual void slot_duplicate(const has_slots* old_receiver, has_slots* new_receiver) = 0;
};

// Base of every receiver class.
class has_slots : public multi_threaded_local {
public:
    has_slots() = default;

    // A copied receiver is connected wherever the original is.
    has_slots(const has_slots& other) : multi_threaded_local(other)
    {
        lock_block lock(const_cast<has_slots*>(&other));
        for (_signal_base* sender : other.senders_) {
            sender->slot_duplicate(&other, this);
            senders_.insert(sender);
        }
    }
    has_slots& operator=(const has_slots&) = delete;

    ~has_slots() override { disconnect_all(); }

    // Hooks the signals call, under this receiver's lock.
    void signal_connect(_signal_base* sender)
    {
        lock_block lock(this);
        senders_.insert(sender);
    }
    void signal_disconnect(_signal_base* sender)
    {
        lock_block lock(this);
        senders_.erase(sender);
    }

    void disconnect_all()
    {
        lock_block lock(this);
        for (_signal_base* sender : senders_) sender->slot_disconnect(this);
        senders_.clear();
    }

private:
    std::set<_signal_base*> senders_;  // ordered by address
};

// One connection: a receiver and one of its methods taking the signal's arguments.
template <class... Args>
class _connection_base_n {
public:
    virtual has_slots* getdest() const = 0;
    virtual void emit(Args... args) = 0;
    virtual std::shared_ptr<_connection_base_n> clone() const = 0;
    virtual std::shared_ptr<_connection_base_n> duplicate(has_slots* new_receiver) const = 0;
    virtual ~_connection_base_n() = default;

    // Cleared under the signal's lock when the connection leaves the live list, so an
    // emission in progress skips it.
    bool connected = true;
};

template <class Dest, class... Args>
class _connection_n : public _connection_base_n<Args...> {
public:
    using Method = void (Dest::*)(Args...);

    _connection_n(Dest* object, Method method) : _connection_n(static_cast<has_slots*>(object), method) {}

    has_slots* getdest() const override { return receiver_; }
    // The receiver is kept as its base and cast back only when called: a copied
    // receiver is bound while it is still being constructed.
    void emit(Args... args) override { (static_cast<Dest*>(receiver_)->*method_)(args...); }
    std::shared_ptr<_connection_base_n<Args...>> clone() const override
    {
        return std::shared_ptr<_connection_n>(new _connection_n(receiver_, method_));
    }
    std::shared_ptr<_connection_base_n<Args...>> duplicate(has_slots* new_receiver) const override
    {
        return std::shared_ptr<_connection_n>(new _connection_n(new_receiver, method_));
    }

private:
    _connection_n(has_slots* receiver, Method method) : receiver_(receiver), method_(method) {}

    has_slots* receiver_;
    Method method_;
};

template <class... Args>
using _connection_base = _connection_base_n<Args...>;
using _connection_base0 = _connection_base_n<>;
template <class A1>
using _connection_base1 = _connection_base_n<A1>;
template <class A1, class A2>
using _connection_base2 = _connection_base_n<A1, A2>;
template <class Dest>
using _connection0 = _connection_n<Dest>;
template <class Dest, class A1>
using _connection1 = _connection_n<Dest, A1>;
template <class Dest, class A1, class A2>
using _connection2 = _connection_n<Dest, A1, A2>;

// The connection list shared by the signals of every arity.
template <class... Args>
class _signal_base_n : public _signal_base {
public:
    using Connection = _connection_base_n<Args...>;
    using ConnectionList = std::list<std::shared_ptr<Connection>>;

    _signal_base_n() = default;

    // A copied signal calls the same receivers as the original.
    _signal_base_n(const _signal_base_n& other) : _signal_base(other)
    {
        lock_block lock(const_cast<_signal_base_n*>(&other));
        for (const auto& connection : other.connected_) {
            connected_.push_back(connection->clone());
            connection->getdest()->signal_connect(this);
        }
    }
    _signal_base_n& operator=(const _signal_base_n&) = delete;

    ~_signal_base_n() override { disconnect_all(); }

    void disconnect_all()
    {
        lock_block lock(this);
        for (const auto& connection : connected_) {
            connection->connected = false;
            connection->getdest()->signal_disconnect(this);
        }
        connected_.clear();
    }

    // Drops every connection to one receiver and tells the receiver.
    void disconnect(has_slots* receiver)
    {
        lock_block lock(this);
        if (RemoveConnectionsTo(receiver)) receiver->signal_disconnect(this);
    }

    bool empty()
    {
        lock_block lock(this);
        return connected_.empty();
    }

    void slot_disconnect(has_slots* receiver) override
    {
        lock_block lock(this);
        RemoveConnectionsTo(receiver);
    }

    void slot_duplicate(const has_slots* old_receiver, has_slots* new_receiver) override
    {
        lock_block lock(this);
        ConnectionList copies;
        for (const auto& connection : connected_) {
            if (connection->getdest() == old_receiver) copies.push_back(connection->duplicate(new_receiver));
        }
        connected_.splice(connected_.end(), copies);
    }

protected:
    template <class Dest>
    void connect_method(Dest* receiver, void (Dest::*method)(Args...))
    {
        lock_block lock(this);
        connected_.push_back(std::make_shared<_connection_n<Dest, Args...>>(receiver, method));
        receiver->signal_connect(this);
    }

    // The slots run under the signal's lock. They may connect, emit or destroy
    // receivers: a connection dropped meanwhile is not called any more.
    void emit_all(Args... args)
    {
        lock_block lock(this);
        const ConnectionList snapshot = connected_;
        for (const auto& connection : snapshot) {
            if (connection->connected) connection->emit(args...);
        }
    }

private:
    bool RemoveConnectionsTo(const has_slots* receiver)
    {
        bool removed = false;
        for (auto it = connected_.begin(); it != connected_.end();) {
            if ((*it)->getdest() == receiver) {
                (*it)->connected = false;
                it = connected_.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        return removed;
    }

    ConnectionList connected_;  // in connection order
};

class _signal_base0 : public _signal_base_n<> {};
template <class A1>
class _signal_base1 : public _signal_base_n<A1> {};
template <class A1, class A2>
class _signal_base2 : public _signal_base_n<A1, A2> {};

class signal0 : public _signal_base0 {
public:
    template <class Dest>
    void connect(Dest* receiver, void (Dest::*method)())
    {
        connect_method(receiver, method);
    }
    void emit() { emit_all(); }
    void operator()() { emit_all(); }
};

template <class A1>
class signal1 : public _signal_base1<A1> {
public:
    template <class Dest>
    void connect(Dest* receiver, void (Dest::*method)(A1))
    {
        this->connect_method(receiver, method);
    }
    void emit(A1 a1) { this->emit_all(a1); }
    void operator()(A1 a1) { this->emit_all(a1); }
};

template <class A1, class A2>
class signal2 : public _signal_base2<A1, A2> {
public:
    template <class Dest>
    void connect(Dest* receiver, void (Dest::*method)(A1, A2))
    {
        this->connect_method(receiver, method);
    }
    void emit(A1 a1, A2 a2) { this->emit_all(a1, a2); }
    void operator()(A1 a1, A2 a2) { this->emit_all(a1, a2); }
};

}  // namespace sigslot
