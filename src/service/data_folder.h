// `palomarix-service init DIR`: a new data folder, ready to run.
#pragma once

#include <string>

// Makes DIR (mode 0700) with service.ini, the certificates (tls_setup.h), the database, the
// downloads folder and the SMS outbox. Refuses a folder that already holds a service.ini.
bool InitDataFolder(const std::string& dataDir, std::string* error);
