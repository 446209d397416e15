#include "account/credential_store.h"

#include <json/value.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "account/aes.h"
#include "account/base64.h"
#include "common/folders.h"
#include "common/text_convert.h"
#include "platform/atomic_file.h"

namespace {

constexpr char kFileName[] = "local.dat";
// Built into every copy of the program, so every copy reads every file.
constexpr char kKey[] = "Xq7Rm2Lp9Vt4Kd8W";
constexpr char kChain[] = "Hn3Bz6Fy1Jc5Gs0P";
constexpr int kBlock = 16;
// A real file holds a phone number and a password of a few dozen bytes; anything much larger is
// not ours and is not read into memory.
constexpr std::size_t kLargestFile = 64 * 1024;

std::string DataFolder() {
    return WideToAnsi(GetPerUserFolder(kDataFolder));
}

}  // namespace

std::string CredentialStore::Path() {
    return DataFolder() + "/" + kFileName;
}

std::string CredentialStore::Encode(const std::string& account, const std::string& password) {
    Json::Value credentials(Json::objectValue);
    credentials["account"] = account;
    credentials["password"] = password;
    const std::string text = Json::StyledWriter().write(credentials);

    // PKCS#7: always at least one byte of padding, a whole block when the text fills its blocks.
    const std::size_t padded = (text.size() / kBlock + 1) * kBlock;
    std::string buffer = text;
    buffer.resize(padded, static_cast<char>(padded - text.size()));

    AES aes;
    aes.MakeKey(kKey, kChain, kBlock, kBlock);
    std::vector<char> cipher(padded);
    aes.Encrypt(buffer.data(), cipher.data(), padded, AES::CBC);
    return Base64Encode(reinterpret_cast<const unsigned char*>(cipher.data()), padded);
}

std::string CredentialStore::Decode(const std::string& fileText) {
    const std::string cipher = Base64Decode(fileText);
    if (cipher.empty() || cipher.size() % kBlock != 0) return {};

    // One byte more than the data, always 0: the text ends at the first zero byte.
    std::vector<char> plain(cipher.size() + 1, 0);
    AES aes;
    aes.MakeKey(kKey, kChain, kBlock, kBlock);
    aes.Decrypt(cipher.data(), plain.data(), cipher.size(), AES::CBC);

    const std::size_t length = cipher.size();
    const auto last = static_cast<unsigned char>(plain[length - 1]);
    if (last != 0 && last < 128 && last <= length) {
        for (std::size_t i = 0; i < last; ++i) {
            char& byte = plain[length - 1 - i];
            if (static_cast<unsigned char>(byte) != last) {
                std::fill(plain.begin(), plain.end(), 0);
                break;
            }
            byte = 0;
        }
    }
    return std::string(plain.data());
}

bool CredentialStore::Save(const std::string& account, const std::string& password) {
    const std::string fileText = Encode(account, password);
    const std::string folder = DataFolder();
    // Only the user may look into the folder or read the file.
    ::chmod(folder.c_str(), 0700);
    AtomicFileWriter writer;
    bool written = writer.Open(folder + "/" + kFileName, 0600);
    if (written) {
        written =
            std::fwrite(fileText.data(), 1, fileText.size(), writer.Stream()) == fileText.size() &&
            writer.Commit();
    }
    if (!written) {
        std::printf("open file error\n");
        std::fflush(stdout);
    }
    return written;
}

bool CredentialStore::Load(std::string& text) {
    text.clear();
    const std::string path = Path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<std::size_t>(info.st_size) > kLargestFile) return true;
    std::string fileText;
    if (ReadWholeFile(path, fileText) != ReadResult::kRead) return false;
    if (fileText.size() > kLargestFile) return true;
    text = Decode(fileText);
    return true;
}

void CredentialStore::Remove() {
    ::unlink(Path().c_str());
}
