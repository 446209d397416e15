// Where verification codes go: this service sends no SMS itself.
//
// By default each code becomes one line of the outbox file in the data folder, a JSON object
// {"phone":..., "purpose":"register"|"forgot", "code":..., "time":SECONDS}. When the
// configuration names a command ([sms] command), the command is run by /bin/sh for each code,
// in the data folder, with that same line on its standard input: the place where a real SMS
// gateway plugs in. A
// command that fails or runs longer than ten seconds means the code was not sent.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

class SmsOutbox {
  public:
    SmsOutbox(std::string outboxFile, std::string command, std::string workingDir);

    // False (and `error` set, without the code in it) when the code could not be handed on.
    bool Send(const std::string& phone, const std::string& purpose, const std::string& code,
              std::int64_t time, std::string* error);

    static std::string Line(const std::string& phone, const std::string& purpose,
                            const std::string& code, std::int64_t time);

  private:
    bool RunCommand(const std::string& line, std::string* error);

    std::string outboxFile_;
    std::string command_;
    std::string workingDir_;
};
