// The one exception type of the system: a message plus the class name that the
// "[%s] %s" texts of the session log and the activity list show.
#pragma once

#include <stdexcept>
#include <string>

namespace tresk {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string className = "Exception")
        : std::runtime_error(message), className_(std::move(className)) {}

    std::string Message() const { return what(); }
    const std::string& ClassName() const { return className_; }

private:
    std::string className_;
};

// Conversion of a text into a number or date failed.
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& message) : Exception(message, "EConvertError") {}
};

// A file could not be opened, created, read or written.
class EInOutError : public Exception {
public:
    explicit EInOutError(const std::string& message) : Exception(message, "EInOutError") {}
};

// A system call failed; the code is the errno value it left.
class EOSError : public Exception {
public:
    // Message: context, a colon and the system's text for the code.
    EOSError(int errorCode, const std::string& context);
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// Class name and message of any exception, also of those that do not come from this system.
std::string ExceptionClassName(const std::exception& e);

}  // namespace tresk
