#pragma once
// Text building that a signal handler may use: no allocation, no locale, no
// stdio. A fixed buffer that silently stops filling when it is full.
#include <cstddef>
#include <cstdint>

namespace platform {

class SignalSafeText {
public:
    SignalSafeText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { Terminate(); }

    SignalSafeText& Add(const char* text)
    {
        for (; text && *text; ++text) Put(*text);
        Terminate();
        return *this;
    }
    SignalSafeText& Add(char c)
    {
        Put(c);
        Terminate();
        return *this;
    }
    // Upper-case hexadecimal with a fixed number of digits.
    SignalSafeText& Hex(uint64_t value, int digits)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        for (int i = digits - 1; i >= 0; --i) Put(kDigits[(value >> (4 * i)) & 0xF]);
        Terminate();
        return *this;
    }
    // A pointer as the programs print one: 16 upper-case hexadecimal digits.
    SignalSafeText& Pointer(uint64_t value) { return Hex(value, 16); }
    // Decimal, at least minDigits digits (zero-padded).
    SignalSafeText& Decimal(int64_t value, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 && n < 24);
        while (n < minDigits && n < 24) digits[n++] = '0';
        if (value < 0) Put('-');
        while (n > 0) Put(digits[--n]);
        Terminate();
        return *this;
    }

    const char* c_str() const { return buffer_; }
    size_t size() const { return length_; }
    void Clear()
    {
        length_ = 0;
        Terminate();
    }

private:
    void Put(char c)
    {
        if (length_ + 1 < capacity_) buffer_[length_++] = c;
    }
    void Terminate()
    {
        if (capacity_ > 0) buffer_[length_ < capacity_ ? length_ : capacity_ - 1] = '\0';
    }

    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// Calendar fields of a UTC time in seconds since 1970, by arithmetic alone.
struct CivilTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};
CivilTime CivilTimeFromUnix(int64_t seconds);

}  // namespace platform
