#pragma once
// Reference counting for objects that belong to one thread: the count is plain.
#include <cstdint>
#include <string>
#include <utility>

class Counted {
public:
    Counted() = default;
    Counted(const Counted&) : refs_(0) {}
    Counted& operator=(const Counted&) { return *this; }
    virtual ~Counted() = default;

    void AddRef() { ++refs_; }
    void Release()
    {
        if (--refs_ == 0) delete this;
    }
    int32_t GetRefCount() const { return refs_; }

private:
    int32_t refs_ = 0;
};

template <class T>
class IntrusivePtr {
public:
    IntrusivePtr() = default;
    IntrusivePtr(T* p) : p_(p) { if (p_) p_->AddRef(); }  // NOLINT: implicit by design
    IntrusivePtr(const IntrusivePtr& o) : IntrusivePtr(o.p_) {}
    IntrusivePtr(IntrusivePtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    IntrusivePtr(const IntrusivePtr<U>& o) : IntrusivePtr(o.get()) {}  // NOLINT
    ~IntrusivePtr() { if (p_) p_->Release(); }

    // The new object gains its reference before the old one loses its own,
    // so assigning a pointer to itself is safe.
    IntrusivePtr& operator=(T* p)
    {
        if (p) p->AddRef();
        T* old = p_;
        p_ = p;
        if (old) old->Release();
        return *this;
    }
    IntrusivePtr& operator=(const IntrusivePtr& o) { return *this = o.p_; }
    IntrusivePtr& operator=(IntrusivePtr&& o) noexcept
    {
        if (this != &o) {
            T* old = p_;
            p_ = std::exchange(o.p_, nullptr);
            if (old) old->Release();
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator!() const { return p_ == nullptr; }
    void reset() { *this = nullptr; }

    friend bool operator==(const IntrusivePtr& a, const IntrusivePtr& b) { return a.p_ == b.p_; }
    friend bool operator!=(const IntrusivePtr& a, const IntrusivePtr& b) { return a.p_ != b.p_; }
    friend bool operator==(const IntrusivePtr& a, const T* b) { return a.p_ == b; }
    friend bool operator!=(const IntrusivePtr& a, const T* b) { return a.p_ != b; }

private:
    T* p_ = nullptr;
};

// A copy converted to a pointer of a related class; it holds its own reference.
template <class To, class From>
IntrusivePtr<To> IntrusivePtrCast(const IntrusivePtr<From>& p)
{
    return IntrusivePtr<To>(static_cast<To*>(p.get()));
}

// Holds a name; GetName returns a copy.
class Named {
public:
    Named() = default;
    explicit Named(std::string name) : name_(std::move(name)) {}
    std::string GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

protected:
    std::string name_;
};
