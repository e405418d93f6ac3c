// Small helpers of the service tests: a temporary program folder (where ProxySetting.ini
// is looked for), a temporary working folder (where WSDL.txt is), and failure checks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Exception.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk::test {

class ScopedProgramFolder {
public:
    const TempDir& dir() const { return dir_; }
    void WriteProxySettings(const std::string& text) const;

private:
    TempDir dir_;
    ScopedProgramPath programPath_{dir_.file("tresk")};
};

class ScopedWorkingFolder {
public:
    ScopedWorkingFolder();
    ~ScopedWorkingFolder();
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string previous_;
};

// The call raises a tresk::Exception of this class; returns its message ("" when not).
std::string FailureOf(const std::function<void()>& call, const std::string& className);

}  // namespace tresk::test
