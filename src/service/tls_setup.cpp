/*
 * Makes a private two-level certificate chain for local use and sets up a server TLS context from
 * PEM files. CreateLocalCertificates generates two P-256 keys, a self-signed authority certificate
 * valid 3650 days and a localhost server certificate it signs. It then writes the server key, the
 * server chain and the authority certificate into the data folder. ConfigureServerTls loads such a
 * chain and key into an SSL_CTX with TLS 1.2 as the lowest version and checks that the two match.
 * Every OpenSSL failure becomes one message built from the first queued error.
 */
#include "service/tls_setup.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "service/file_util.h"
#include "service/service_config.h"

namespace {

// Adapts an OpenSSL free function to unique_ptr, so each object is freed exactly once on every
// return path.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Seconds per day, used to turn validity in days into the seconds X509_gmtime_adj expects, e.g.
// 825 days is 71,280,000 seconds.
constexpr long kDay = 86400;

std::string OpenSslError(const std::string& what) {
    // Only the earliest queued error is reported; ERR_clear_error drops the rest so none is blamed
    // for a later failure.
    const unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return what + ": " + text;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // Giving the context both issuer and subject lets an extension that depends on the issuer,
    // such as authorityKeyIdentifier with keyid:always, find the issuer's subject key identifier.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    // The value uses OpenSSL's configuration syntax; a null result means it could not be parsed or
    // built.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores its own copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` named `commonName`, valid from an hour ago for `days` days, its
// serial number random. `issuer` null means self-signed.
CertPtr NewCertificate(EVP_PKEY* key, const char* commonName, long days, X509* issuer) {
    CertPtr cert(X509_new());
    BnPtr serial(BN_new());
    // Version value 2 means X.509 v3, which extensions require. The serial has at most 127 random
    // bits, so it is positive and fits in 16 bytes. Starting an hour back allows for a client
    // clock running somewhat behind.
    if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay) ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* organisation = reinterpret_cast<const unsigned char*>("Palomarix local service");
    // Both certificates carry the same organisation, and the common name tells them apart. For a
    // self-signed certificate the issuer is the subject just filled in, so the subject must be
    // complete first.
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0) != 1 ||
        X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) != 1) {
        return nullptr;
    }
    return cert;
}

bool PemOf(X509* cert, EVP_PKEY* key, std::string* pem) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return false;
    // A caller passes either a certificate or a key. With no cipher and no password, the key is
    // written unencrypted.
    if (cert && PEM_write_bio_X509(bio.get(), cert) != 1) return false;
    if (key &&
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return false;
    }
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own memory, so the bytes are copied out before the
    // BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    pem->assign(data, static_cast<std::size_t>(size));
    return true;
}

}  // namespace

bool CreateLocalCertificates(const std::string& dataDir, std::string* error) {
    KeyPtr caKey(EVP_EC_gen("P-256"));
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        *error = OpenSslError("cannot make a key");
        return false;
    }
    CertPtr ca =
        NewCertificate(caKey.get(), "Palomarix local certificate authority", 3650, nullptr);
    // pathlen:0 lets the authority sign only end certificates. Its subject key identifier is what
    // the server's authority key identifier refers to, so it must exist before the server
    // certificate is built. Extensions go on before X509_sign, because the signature covers them.
    if (!ca ||
        !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        *error = OpenSslError("cannot make the certificate authority");
        return false;
    }
    // 825 days: the longest validity clients accept for a server certificate.
    CertPtr server = NewCertificate(serverKey.get(), "localhost", 825, ca.get());
    if (!server ||
        !AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
        !AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(server.get(), ca.get(), NID_subject_alt_name,
                      "DNS:localhost,IP:127.0.0.1,IP:::1") ||
        !AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        *error = OpenSslError("cannot make the server certificate");
        return false;
    }
    std::string caPem;
    std::string serverPem;
    std::string keyPem;
    // Only the server's private key is written, in a file of its own; the authority's key is freed
    // when this function returns.
    if (!PemOf(ca.get(), nullptr, &caPem) || !PemOf(server.get(), nullptr, &serverPem) ||
        !PemOf(nullptr, serverKey.get(), &keyPem)) {
        *error = OpenSslError("cannot write a certificate");
        return false;
    }
    // The server sends its certificate followed by the authority's, a complete chain.
    return WriteFileAtomically(dataDir + "/" + kServerKeyName, keyPem, 0600, error) &&
           WriteFileAtomically(dataDir + "/" + kServerCertificateName, serverPem + caPem, 0644,
                               error) &&
           WriteFileAtomically(dataDir + "/" + kCaCertificateName, caPem, 0644, error);
}

bool ConfigureServerTls(SSL_CTX& context, const std::string& certificateFile,
                        const std::string& privateKeyFile, std::string* error) {
    // TLS versions below 1.2 are refused; compression and renegotiation are turned off, and the
    // server's cipher order wins.
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                      SSL_OP_CIPHER_SERVER_PREFERENCE);
    // The first certificate in the file is taken as the server's and the rest as its chain,
    // matching the server-then-authority file CreateLocalCertificates writes.
    if (SSL_CTX_use_certificate_chain_file(&context, certificateFile.c_str()) != 1) {
        *error = OpenSslError("cannot use the certificate " + certificateFile);
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(&context, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        *error = OpenSslError("cannot use the private key " + privateKeyFile);
        return false;
    }
    // Catches a key file that belongs to a different certificate at setup rather than at the first
    // handshake.
    if (SSL_CTX_check_private_key(&context) != 1) {
        *error = OpenSslError("the private key does not belong to " + certificateFile);
        return false;
    }
    return true;
}
