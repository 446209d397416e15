/*
 * Tests the AES wrapper and the Base64 codec against known vectors and edge cases. Small helpers
 * turn hex into raw bytes and back, and run one Encrypt or Decrypt call into a buffer the size of
 * the input. Each AES test keys a fresh object with MakeKey for each direction, because CBC and
 * CFB carry the chaining value from one call to the next. The tests cover ECB, CBC and CFB, 24-
 * and 32-byte blocks, and calls the cipher must ignore. The Base64 tests check padding, the two
 * non-alphanumeric alphabet characters, and where decoding stops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/aes.h"
#include "account/base64.h"

namespace {

// Reads two hex digits at a time with std::stoi in base 16. The i + 1 < size test drops an odd
// trailing digit, so "abc" gives the single byte 0xab.
std::string Bytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        // Values above 0x7f become negative chars here. Hex casts them back through unsigned char,
        // so bytes round-trip.
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Produces two lower-case digits per byte, high nibble first: byte 0xa5 gives "a5". The result can
// then be compared directly with the lower-case vector strings.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast to unsigned char keeps a negative char from shifting sign bits into the high
        // nibble.
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Runs one call over the whole input into an output of the same length, since every mode tested
// here keeps the length. Because the AES object keeps its chaining state, a second call on the
// same object continues the stream instead of restarting it.
std::string Transform(AES& aes, bool encrypt, const std::string& in, int mode) {
    std::string out(in.size(), '\0');
    if (encrypt) {
        aes.Encrypt(in.data(), out.data(), in.size(), mode);
    } else {
        aes.Decrypt(in.data(), out.data(), in.size(), mode);
    }
    return out;
}

// FIPS 197, appendix C: one block, each key size.
TEST(AesTest, FipsVectors) {
    const std::string plain = Bytes("00112233445566778899aabbccddeeff");
    const struct {
        const char* key;
        const char* cipher;
    } vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    // MakeKey takes a chaining vector even for ECB, so zeros fill it. The last argument sets a
    // 16-byte block.
    const std::string zeros(16, '\0');
    for (const auto& v : vectors) {
        const std::string key = Bytes(v.key);
        // A fresh object for each key keeps state from the previous key size from carrying over.
        AES aes;
        ASSERT_TRUE(aes.MakeKey(key.data(), zeros.data(), static_cast<int>(key.size()), 16));
        // The key is streamed into the failure message, so a mismatch names the key size that
        // failed.
        EXPECT_EQ(Hex(Transform(aes, true, plain, AES::ECB)), v.cipher) << v.key;
        EXPECT_EQ(Transform(aes, false, Bytes(v.cipher), AES::ECB), plain) << v.key;
    }
}

// NIST SP 800-38A, F.2.1/F.2.2 (CBC-AES128) and F.3.13 (CFB128-AES128, first block).
TEST(AesTest, ChainedModesFollowSp800_38A) {
    const std::string key = Bytes("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = Bytes("000102030405060708090a0b0c0d0e0f");
    const std::string plain = Bytes(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cbc =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

    // The two-argument MakeKey must default to a 16-byte key and a 16-byte block for these AES-128
    // values to match.
    AES whole;
    whole.MakeKey(key.data(), iv.data());
    EXPECT_EQ(Hex(Transform(whole, true, plain, AES::CBC)), cbc);

    // The chaining value runs on from call to call: block by block gives the same message.
    AES pieces;
    pieces.MakeKey(key.data(), iv.data());
    std::string joined;
    for (std::size_t i = 0; i < plain.size(); i += 16) {
        joined += Transform(pieces, true, plain.substr(i, 16), AES::CBC);
    }
    EXPECT_EQ(Hex(joined), cbc);

    // Decryption needs its own freshly keyed object: reusing `whole` would start from the chaining
    // value left after its last encrypted block.
    AES back;
    back.MakeKey(key.data(), iv.data());
    EXPECT_EQ(Transform(back, false, Bytes(cbc), AES::CBC), plain);

    // CFB also starts from a fresh object, and only the expected value of the first block is
    // checked.
    AES cfb;
    cfb.MakeKey(key.data(), iv.data());
    EXPECT_EQ(Hex(Transform(cfb, true, plain.substr(0, 16), AES::CFB)),
              "3b3fd92eb72dad20333449f8e83cfb4a");
    AES cfbBack;
    cfbBack.MakeKey(key.data(), iv.data());
    EXPECT_EQ(Transform(cfbBack, false, Bytes("3b3fd92eb72dad20333449f8e83cfb4a"), AES::CFB),
              plain.substr(0, 16));
}

// Checks a round trip only, with no known values: for 24- and 32-byte blocks, encryption must
// change the text and an identically keyed second object must restore it.
TEST(AesTest, LargerBlocksRoundTrip) {
    const std::string key(32, 'k');
    // `block` sets both the chaining vector length and the block size. The text is three blocks
    // (72 or 96 bytes), so CBC chaining crosses block boundaries.
    for (const int block : {24, 32}) {
        const std::string chain(static_cast<std::size_t>(block), 'c');
        const std::string plain(static_cast<std::size_t>(block) * 3, 'p');
        AES there;
        ASSERT_TRUE(there.MakeKey(key.data(), chain.data(), 32, block));
        const std::string cipher = Transform(there, true, plain, AES::CBC);
        // Only guards against an encryption that changes nothing.
        EXPECT_NE(cipher, plain);
        AES back;
        back.MakeKey(key.data(), chain.data(), 32, block);
        EXPECT_EQ(Transform(back, false, cipher, AES::CBC), plain) << block;
    }
}

// Every call here must leave `out` untouched: an unkeyed object, a 20-byte key length, a length
// that is not a whole block, zero length, and mode 7, which matches no mode constant.
TEST(AesTest, PartialBlocksUnkeyedUseAndBadSizesDoNothing) {
    const std::string key(16, 'k');
    const std::string chain(16, 'c');
    const std::string in(20, 'x');
    std::string out(20, '-');
    AES unkeyed;
    unkeyed.Encrypt(in.data(), out.data(), 16, AES::CBC);
    EXPECT_EQ(out, std::string(20, '-'));
    AES aes;
    // The object is keyed properly on the next line, so the later no-ops come from their arguments
    // and not from a missing key.
    EXPECT_FALSE(aes.MakeKey(key.data(), chain.data(), 20, 16));
    ASSERT_TRUE(aes.MakeKey(key.data(), chain.data()));
    // 20 bytes is not a multiple of the 16-byte block.
    aes.Encrypt(in.data(), out.data(), 20, AES::CBC);
    aes.Encrypt(in.data(), out.data(), 0, AES::CBC);
    aes.Encrypt(in.data(), out.data(), 16, 7);
    // After all four refused calls, `out` still holds its 20 dashes.
    EXPECT_EQ(out, std::string(20, '-'));
}

// Each case is encoded and then decoded back. Inputs of length 1 or 2 mod 3 end in "==" or "=", so
// the one byte "f" becomes "Zg==".
TEST(Base64Test, EncodesWithPadding) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.bytes;
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                  c.text);
        EXPECT_EQ(Base64Decode(c.text), bytes);
    }
    // These bytes make every six-bit group 62 or 63: 0xFB 0xFF 0xBF gives 111110 111111 111110
    // 111111, which is "+/+/".
    const unsigned char high[] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64Encode(high, 3), "+/+/");
    EXPECT_EQ(Base64Decode("+/+/"), std::string(reinterpret_cast<const char*>(high), 3));
}

// Decoding keeps the whole bytes read before the first character outside the alphabet.
// "Zm9v\r\n..." ends at "foo", "Zm8=" ends at "fo", and a leading '*' gives nothing.
TEST(Base64Test, DecodingStopsAtTheFirstForeignCharacter) {
    EXPECT_EQ(Base64Decode("Zm9vYmFy\n"), "foobar");
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zm8=garbage"), "fo");
    EXPECT_EQ(Base64Decode("Zm9vY"), "foo");  // a lone last character gives nothing
    // Two characters without padding carry 12 bits, enough for the one byte 'b', so missing
    // padding is accepted.
    EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");
    EXPECT_EQ(Base64Decode("*Zm9v"), "");
}

}  // namespace
