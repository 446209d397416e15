// The floor of an HTTPS request: full TLS handshakes on new connections to a bare OpenSSL
// server with the service's certificate and TLS settings, doing nothing else.
#pragma once

#include <string>

struct HandshakeFloor {
    double perSecond = 0;
    long failures = 0;
};

// `serverThreads` accept and handshake; `clients` threads connect, verify against `caFile` and
// close, for `seconds`.
HandshakeFloor MeasureHandshakeFloor(const std::string& certificateFile,
                                     const std::string& privateKeyFile, const std::string& caFile,
                                     int serverThreads, int clients, double seconds);
