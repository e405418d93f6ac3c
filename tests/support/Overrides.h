// Scoped guards for the process-wide overrides tests set (program path, OS version, tick
// source, login name, debug sink, command-line parameters, environment variables): a failed
// assertion that leaves the test early still puts the value back that was there before.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/DebugChannel.h"
#include "platform/Environment.h"
#include "platform/OsVersion.h"
#include "platform/Program.h"
#include "platform/User.h"

namespace tresk::test {

// Setter: sets the override and returns the one it replaced.
template <typename Value, Value (*Setter)(Value)>
class ScopedOverride {
public:
    explicit ScopedOverride(Value value) : previous_(Setter(std::move(value))) {}
    ~ScopedOverride() { Setter(std::move(previous_)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

    // Another value for the rest of the scope; the end still restores the original.
    void Change(Value value) { Setter(std::move(value)); }

private:
    Value previous_;
};

using ScopedProgramPath = ScopedOverride<std::string, &platform::SetProgramPathOverride>;
using ScopedOsVersion =
    ScopedOverride<std::optional<platform::OsVersionRecord>, &platform::SetOsVersionOverride>;
using ScopedTickSource = ScopedOverride<platform::TickSource, &platform::SetTickSourceOverride>;
using ScopedLoginName = ScopedOverride<std::string, &platform::SetLoginNameOverride>;
using ScopedDebugSink = ScopedOverride<platform::DebugSink, &platform::SetDebugSinkOverride>;

// The program sets its parameters once at start; tests that play other command lines.
class ScopedCommandLineParams {
public:
    explicit ScopedCommandLineParams(std::vector<std::string> params)
        : previous_(platform::CommandLineParams()) {
        platform::SetCommandLineParams(std::move(params));
    }
    ~ScopedCommandLineParams() { platform::SetCommandLineParams(std::move(previous_)); }
    ScopedCommandLineParams(const ScopedCommandLineParams&) = delete;
    ScopedCommandLineParams& operator=(const ScopedCommandLineParams&) = delete;

    void Change(std::vector<std::string> params) {
        platform::SetCommandLineParams(std::move(params));
    }

private:
    std::vector<std::string> previous_;
};

// Set, or unset for nothing.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* previous = ::getenv(name_.c_str())) previous_ = previous;
        Change(value);
    }
    ~ScopedEnvironmentVariable() { Change(previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void Change(const std::optional<std::string>& value) { platform::SetEnvironment(name_, value); }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace tresk::test
