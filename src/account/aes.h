// AES (FIPS 197), and the Rijndael block sizes around it: keys and blocks of 16, 24 or 32 bytes,
// in ECB, CBC or CFB mode. The stored credentials use AES-128 in CBC mode; the other sizes and
// modes are there for files other versions of the program may write.
//
// One object enciphers or deciphers one message: MakeKey sets the key and the chaining value,
// and each Encrypt or Decrypt call carries the chaining value on to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class AES {
  public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };

    AES() = default;
    virtual ~AES();

    // Expands `key` and keeps `chain` (blockLength bytes) as the initial and running chaining
    // value. keyLength and blockLength are each 16, 24 or 32; false (and nothing set) otherwise.
    bool MakeKey(const char* key, const char* chain, int keyLength = 16, int blockLength = 16);

    // Process `length` bytes from `in` to `out` (which may be the same buffer). A length that is
    // 0 or not a whole number of blocks, an unknown mode, or a call before MakeKey does nothing.
    void Encrypt(const char* in, char* out, std::size_t length, int mode = ECB);
    void Decrypt(const char* in, char* out, std::size_t length, int mode = ECB);

    // One block, without chaining.
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

  private:
    static constexpr int kMaxBlockBytes = 32;
    static constexpr int kMaxRounds = 14;

    bool keyed_ = false;
    int blockBytes_ = 0;
    int rounds_ = 0;
    // Round keys, one block per round and one more, in the byte order of the state.
    std::array<std::uint8_t, kMaxBlockBytes*(kMaxRounds + 1)> roundKeys_{};
    std::array<std::uint8_t, kMaxBlockBytes> initialChain_{};
    std::array<std::uint8_t, kMaxBlockBytes> chain_{};
};
