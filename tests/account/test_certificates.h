// Certificates made at test time with OpenSSL: a certificate authority and server certificates it
// signs, written as PEM files. Keys are P-256, so making them takes milliseconds.
#pragma once

#include <string>
#include <vector>

struct TestCertificate {
    std::string certificateFile;  // PEM certificate
    std::string keyFile;          // PEM private key
};

struct ServerCertificateOptions {
    // Subject alternative names: "IP:127.0.0.1", "DNS:localhost", ...
    std::vector<std::string> names = {"IP:127.0.0.1", "DNS:localhost"};
    long validFromSeconds = -3600;  // relative to now
    long validToSeconds = 86400;
};

class TestAuthority {
  public:
    // Makes a new authority in `folder` (files "NAME-ca.pem" and "NAME-ca-key.pem").
    TestAuthority(const std::string& folder, const std::string& name);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& CertificateFile() const { return own_.certificateFile; }
    // Signs a server certificate; files "FILE.pem" and "FILE-key.pem" in the authority's folder.
    TestCertificate IssueServerCertificate(const std::string& file,
                                           const ServerCertificateOptions& options = {});

  private:
    struct Keys;
    std::string folder_;
    TestCertificate own_;
    Keys* keys_;
};
