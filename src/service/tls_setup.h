// TLS for the service: the certificates `init` makes and the server's TLS settings.
#pragma once

#include <openssl/ssl.h>

#include <string>

// Makes a new local certificate authority and a server certificate for "localhost",
// 127.0.0.1 and ::1 signed by it, in `dataDir`: ca.pem (the authority's certificate, for
// clients to trust), server.pem and server-key.pem (mode 0600). The authority's private key is
// not kept: nothing can be signed with it afterwards.
bool CreateLocalCertificates(const std::string& dataDir, std::string* error);

// TLS 1.2 or later with the certificate chain and key from these PEM files.
bool ConfigureServerTls(SSL_CTX& context, const std::string& certificateFile,
                        const std::string& privateKeyFile, std::string* error);
