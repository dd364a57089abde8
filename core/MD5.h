#pragma once
// MD5 digests (RFC 1321) as 32 lower-case hexadecimal characters or 16 raw bytes.
#include <cstddef>
#include <cstdint>
#include <string>

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits, low word first
    unsigned char buffer[64];
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const unsigned char* input, size_t length);
void MD5Final(unsigned char digest[16], MD5Context& context);

class MD5 {
public:
    // The digest of all the text's bytes, zero bytes included: hexadecimal with
    // the hex flag, otherwise the 16 raw bytes.
    std::string Hash(const std::string& text, bool hex = true) const;
    // Stores the hexadecimal digest into result.
    void Hash(const std::string& text, std::string& result) const;
    static std::string ToHex(const unsigned char digest[16]);
};
