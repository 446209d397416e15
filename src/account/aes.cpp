/*
 * Implements the Rijndael cipher with 16-, 24- or 32-byte keys and blocks, plus ECB, CBC and CFB
 * modes over whole buffers. MakeKey must run first: it expands the key into roundKeys_, sets the
 * round count and block size, and stores the starting chain value. EncryptBlock and DecryptBlock
 * run the rounds on a column-major state, using S-boxes built at compile time. Encrypt and Decrypt
 * carry chain_ across calls, so consecutive calls continue one chain until the next MakeKey.
 */
#include "account/aes.h"

#include <algorithm>
#include <cstring>

namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t Times2(std::uint8_t a) {
    // Shifting left drops bit 7; when that bit was set, the XOR reduces by the polynomial. For
    // example, 0x80 gives 0x1B.
    return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add: each set bit of b adds the matching doubling of a, so Multiply(a, 3) is Times2(a)
// ^ a.
constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

struct Boxes {
    std::uint8_t forward[256];
    std::uint8_t inverse[256];
};

// The S-box of FIPS 197 section 5.1.1: the multiplicative inverse, then the affine map.
constexpr Boxes MakeBoxes() {
    Boxes boxes{};
    for (int x = 0; x < 256; ++x) {
        std::uint8_t inverse = 0;
        // Searches every y for x * y = 1. x = 0 has no inverse and keeps 0. kBoxes is constexpr,
        // so this search costs nothing at run time.
        for (int y = 1; y < 256 && x != 0; ++y) {
            if (Multiply(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1) {
                inverse = static_cast<std::uint8_t>(y);
                break;
            }
        }
        std::uint8_t s = inverse;
        for (int shift = 1; shift <= 4; ++shift) {
            s ^= static_cast<std::uint8_t>((inverse << shift) | (inverse >> (8 - shift)));
        }
        s ^= 0x63;
        boxes.forward[x] = s;
        // Filling `inverse` from `forward` writes every slot because the forward map is a
        // bijection on 0..255.
        boxes.inverse[s] = static_cast<std::uint8_t>(x);
    }
    return boxes;
}

constexpr Boxes kBoxes = MakeBoxes();

// Row r of a state of `columns` columns moves left by this many columns (Rijndael's table; for
// AES, 4 columns, it is 0, 1, 2, 3).
int RowShift(int row, int columns) {
    // Only 8-column blocks differ: rows 2 and 3 shift by 3 and 4 columns instead of 2 and 3.
    if (columns == 8 && row >= 2) return row + 1;
    return row;
}

// The state is column-major: byte i is row i % 4 of column i / 4, as the input bytes come.
void SubBytes(std::uint8_t* state, int bytes, const std::uint8_t* box) {
    for (int i = 0; i < bytes; ++i) state[i] = box[state[i]];
}

void ShiftRows(std::uint8_t* state, int columns, bool inverse) {
    // 32 bytes hold the largest state, 8 columns of 4. Reading from the copy means no byte is read
    // after it has been overwritten.
    std::uint8_t copy[32];
    std::memcpy(copy, state, static_cast<std::size_t>(columns) * 4);
    for (int row = 1; row < 4; ++row) {
        const int shift = RowShift(row, columns);
        for (int column = 0; column < columns; ++column) {
            const int from =
                inverse ? (column - shift + columns) % columns : (column + shift) % columns;
            state[column * 4 + row] = copy[from * 4 + row];
        }
    }
}

void MixColumns(std::uint8_t* state, int columns, bool inverse) {
    // Each output byte is one row of a circulant matrix applied to the column, with a, b, c, d
    // rotating one place per row. The inverse coefficients give the matrix that undoes the forward
    // one.
    const std::uint8_t a = inverse ? 0x0E : 0x02;
    const std::uint8_t b = inverse ? 0x0B : 0x03;
    const std::uint8_t c = inverse ? 0x0D : 0x01;
    const std::uint8_t d = inverse ? 0x09 : 0x01;
    for (int column = 0; column < columns; ++column) {
        std::uint8_t* s = state + column * 4;
        const std::uint8_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
        s[0] = Multiply(a, s0) ^ Multiply(b, s1) ^ Multiply(c, s2) ^ Multiply(d, s3);
        s[1] = Multiply(d, s0) ^ Multiply(a, s1) ^ Multiply(b, s2) ^ Multiply(c, s3);
        s[2] = Multiply(c, s0) ^ Multiply(d, s1) ^ Multiply(a, s2) ^ Multiply(b, s3);
        s[3] = Multiply(b, s0) ^ Multiply(c, s1) ^ Multiply(d, s2) ^ Multiply(a, s3);
    }
}

void AddRoundKey(std::uint8_t* state, const std::uint8_t* key, int bytes) {
    for (int i = 0; i < bytes; ++i) state[i] ^= key[i];
}

bool IsRijndaelSize(int bytes) {
    return bytes == 16 || bytes == 24 || bytes == 32;
}

}  // namespace

AES::~AES() {
    // Key material does not linger in freed memory.
    volatile std::uint8_t* keys = roundKeys_.data();
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead on
    // an object about to be destroyed.
    for (std::size_t i = 0; i < roundKeys_.size(); ++i) keys[i] = 0;
}

bool AES::MakeKey(const char* key, const char* chain, int keyLength, int blockLength) {
    if (key == nullptr || chain == nullptr || !IsRijndaelSize(keyLength) ||
        !IsRijndaelSize(blockLength)) {
        return false;
    }
    const int keyWords = keyLength / 4;
    const int blockWords = blockLength / 4;
    // The round count comes from the larger of key and block words. A 16-byte key and block give 4
    // + 6 = 10 rounds; a 32-byte key gives 14.
    rounds_ = std::max(keyWords, blockWords) + 6;
    blockBytes_ = blockLength;

    // FIPS 197 section 5.2, with Rijndael's block sizes: Nb * (Nr + 1) words.
    const int totalWords = blockWords * (rounds_ + 1);
    std::uint8_t* w = roundKeys_.data();
    // The first keyWords words are the key itself. Each later word is the word keyWords back XOR a
    // transformed copy of the previous word. A 16-byte key and block give 44 words in all.
    std::memcpy(w, key, static_cast<std::size_t>(keyLength));
    std::uint8_t roundConstant = 0x01;
    for (int i = keyWords; i < totalWords; ++i) {
        std::uint8_t temp[4];
        std::memcpy(temp, w + (i - 1) * 4, 4);
        // At each multiple of keyWords, the word is rotated one byte left and substituted, and the
        // round constant is added to its first byte. The constant then doubles in GF(2^8).
        if (i % keyWords == 0) {
            const std::uint8_t first = temp[0];
            temp[0] = static_cast<std::uint8_t>(kBoxes.forward[temp[1]] ^ roundConstant);
            temp[1] = kBoxes.forward[temp[2]];
            temp[2] = kBoxes.forward[temp[3]];
            temp[3] = kBoxes.forward[first];
            roundConstant = Times2(roundConstant);
        } else if (keyWords > 6 && i % keyWords == 4) {
            for (auto& byte : temp) byte = kBoxes.forward[byte];
        }
        for (int j = 0; j < 4; ++j) w[i * 4 + j] = w[(i - keyWords) * 4 + j] ^ temp[j];
    }

    std::memcpy(initialChain_.data(), chain, static_cast<std::size_t>(blockLength));
    // chain_ restarts from the given chain value on every MakeKey, and initialChain_ keeps that
    // value.
    chain_ = initialChain_;
    keyed_ = true;
    return true;
}

void AES::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const int columns = blockBytes_ / 4;
    std::uint8_t state[kMaxBlockBytes];
    std::memcpy(state, in, static_cast<std::size_t>(blockBytes_));
    AddRoundKey(state, roundKeys_.data(), blockBytes_);
    for (int round = 1; round <= rounds_; ++round) {
        SubBytes(state, blockBytes_, kBoxes.forward);
        ShiftRows(state, columns, false);
        if (round != rounds_) MixColumns(state, columns, false);
        AddRoundKey(state, roundKeys_.data() + round * blockBytes_, blockBytes_);
    }
    std::memcpy(out, state, static_cast<std::size_t>(blockBytes_));
}

void AES::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const int columns = blockBytes_ / 4;
    std::uint8_t state[kMaxBlockBytes];
    std::memcpy(state, in, static_cast<std::size_t>(blockBytes_));
    // Mirrors EncryptBlock in reverse order: it starts from the last round key. Round 0 skips
    // inverse MixColumns, matching the last encryption round, which skips MixColumns.
    AddRoundKey(state, roundKeys_.data() + rounds_ * blockBytes_, blockBytes_);
    for (int round = rounds_ - 1; round >= 0; --round) {
        ShiftRows(state, columns, true);
        SubBytes(state, blockBytes_, kBoxes.inverse);
        AddRoundKey(state, roundKeys_.data() + round * blockBytes_, blockBytes_);
        if (round != 0) MixColumns(state, columns, true);
    }
    std::memcpy(out, state, static_cast<std::size_t>(blockBytes_));
}

void AES::Encrypt(const char* in, char* out, std::size_t length, int mode) {
    // Returns without writing `out` when unkeyed, when empty, when the length is not a whole
    // number of blocks, or when the mode is unknown.
    if (!keyed_ || length == 0 || length % static_cast<std::size_t>(blockBytes_) != 0) return;
    if (mode != ECB && mode != CBC && mode != CFB) return;
    const auto block = static_cast<std::size_t>(blockBytes_);
    std::uint8_t buffer[kMaxBlockBytes];
    for (std::size_t offset = 0; offset < length; offset += block) {
        const auto* source = reinterpret_cast<const std::uint8_t*>(in + offset);
        auto* target = reinterpret_cast<std::uint8_t*>(out + offset);
        switch (mode) {
            case ECB:
                EncryptBlock(source, target);
                break;
            case CBC:
                // CBC XORs each plaintext block with the previous ciphertext block, or with the
                // chain for the first block, and then encrypts.
                for (std::size_t i = 0; i < block; ++i) buffer[i] = source[i] ^ chain_[i];
                EncryptBlock(buffer, target);
                std::memcpy(chain_.data(), target, block);
                break;
            case CFB:
                // CFB encrypts the chain and XORs the result into the plaintext. The ciphertext
                // becomes the next chain.
                EncryptBlock(chain_.data(), buffer);
                for (std::size_t i = 0; i < block; ++i) target[i] = source[i] ^ buffer[i];
                std::memcpy(chain_.data(), target, block);
                break;
        }
    }
}

void AES::Decrypt(const char* in, char* out, std::size_t length, int mode) {
    if (!keyed_ || length == 0 || length % static_cast<std::size_t>(blockBytes_) != 0) return;
    if (mode != ECB && mode != CBC && mode != CFB) return;
    const auto block = static_cast<std::size_t>(blockBytes_);
    std::uint8_t buffer[kMaxBlockBytes];
    std::uint8_t cipher[kMaxBlockBytes];
    for (std::size_t offset = 0; offset < length; offset += block) {
        const auto* source = reinterpret_cast<const std::uint8_t*>(in + offset);
        auto* target = reinterpret_cast<std::uint8_t*>(out + offset);
        // `in` and `out` may be one buffer: keep the ciphertext before it is overwritten.
        std::memcpy(cipher, source, block);
        switch (mode) {
            case ECB:
                DecryptBlock(cipher, target);
                break;
            case CBC:
                DecryptBlock(cipher, buffer);
                for (std::size_t i = 0; i < block; ++i) target[i] = buffer[i] ^ chain_[i];
                // The chain takes the saved ciphertext, because `target` now holds plaintext and
                // may share memory with `in`.
                std::memcpy(chain_.data(), cipher, block);
                break;
            case CFB:
                // CFB decryption also runs the forward cipher: it rebuilds from the chain the same
                // bytes that encryption XORed in.
                EncryptBlock(chain_.data(), buffer);
                for (std::size_t i = 0; i < block; ++i) target[i] = cipher[i] ^ buffer[i];
                std::memcpy(chain_.data(), cipher, block);
                break;
        }
    }
}
