/*
 * Builds certificates for tests with OpenSSL. The constructor creates a self-signed authority, and
 * IssueServerCertificate creates server certificates signed by it. Each one is saved as a PEM
 * certificate file and a PEM key file. The helpers in the anonymous namespace make a P-256 key, an
 * unsigned certificate, v3 extensions and a SHA-256 signature, and every step that can fail goes
 * through Check, which throws runtime_error. The authority keeps its key and certificate in Keys
 * so later issues can sign and name it as issuer. The destructor frees both.
 */
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

// The exception message names the step that failed, for example "making a test certificate failed:
// key".
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making a test certificate failed: ") + what);
}

EVP_PKEY* NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Check(key != nullptr, "key");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // The context names the issuer and the subject so that values such as "hash" and "keyid" are
    // computed from the right certificates. For the authority, both are the certificate itself.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext keeps its own copy, so the local extension is freed right away.
    X509_EXTENSION_free(extension);
}

// An unsigned certificate for `key` named `commonName`, issued by `issuer` (itself when null).
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, long fromSeconds,
                     long toSeconds) {
    // A counter shared by every certificate made in the process, starting at 1, so serial numbers
    // do not repeat within one run.
    static long serial = 1;
    X509* certificate = X509_new();
    Check(certificate != nullptr, "certificate");
    // The value 2 selects X.509 version 3, which is needed to carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // The offsets are in seconds from now; a negative start backdates the certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate), toSeconds);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // With no issuer, the issuer name is the certificate's own subject, which makes it
    // self-signed.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return certificate;
}

void Sign(X509* certificate, EVP_PKEY* key) {
    Check(X509_sign(certificate, key, EVP_sha256()) > 0, "signature");
}

void WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "open");
    // Writes the certificate when one is given. Otherwise it writes the key, without a passphrase.
    const bool written = certificate != nullptr ? PEM_write_X509(file, certificate) == 1
                                                : PEM_write_PrivateKey(file, key, nullptr, nullptr,
                                                                       0, nullptr, nullptr) == 1;
    // The file is closed before the result is checked, so a failed write does not leave it open.
    Check(std::fclose(file) == 0 && written, "write");
}

}  // namespace

struct TestAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

TestAuthority::TestAuthority(const std::string& folder, const std::string& name)
    : folder_(folder), keys_(new Keys) {
    keys_->key = NewKey();
    keys_->certificate =
        NewCertificate(keys_->key, "Palomarix test authority " + name, nullptr, -3600, 86400L * 30);
    AddExtension(keys_->certificate, keys_->certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(keys_->certificate, keys_->certificate, NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // The "hash" subject key identifier is what the server certificates' "keyid" authority key
    // identifier refers to.
    AddExtension(keys_->certificate, keys_->certificate, NID_subject_key_identifier, "hash");
    Sign(keys_->certificate, keys_->key);
    own_.certificateFile = folder + "/" + name + "-ca.pem";
    own_.keyFile = folder + "/" + name + "-ca-key.pem";
    WritePem(own_.certificateFile, keys_->certificate, nullptr);
    WritePem(own_.keyFile, nullptr, keys_->key);
}

TestAuthority::~TestAuthority() {
    X509_free(keys_->certificate);
    EVP_PKEY_free(keys_->key);
    delete keys_;
}

TestCertificate TestAuthority::IssueServerCertificate(const std::string& file,
                                                      const ServerCertificateOptions& options) {
    EVP_PKEY* key = NewKey();
    X509* certificate = NewCertificate(key, "Palomarix test server", keys_->certificate,
                                       options.validFromSeconds, options.validToSeconds);
    std::string names;
    for (const auto& name : options.names) names += (names.empty() ? "" : ",") + name;
    AddExtension(certificate, keys_->certificate, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate, keys_->certificate, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, keys_->certificate, NID_subject_alt_name, names);
    AddExtension(certificate, keys_->certificate, NID_authority_key_identifier, "keyid");
    Sign(certificate, keys_->key);
    TestCertificate issued{folder_ + "/" + file + ".pem", folder_ + "/" + file + "-key.pem"};
    WritePem(issued.certificateFile, certificate, nullptr);
    WritePem(issued.keyFile, nullptr, key);
    // Only the files outlive this call; the server key and certificate are freed.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}
