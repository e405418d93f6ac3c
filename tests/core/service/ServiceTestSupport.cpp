/*
 * Bodies of the service test helpers. One writes ProxySetting.ini into the temporary program
 * folder, one moves the working directory into a temporary folder for its scope and back, and one
 * runs a call that must raise a tresk Exception of a named class.
 */
#include "ServiceTestSupport.h"

#include <unistd.h>

#include <climits>

namespace tresk::test {

void ScopedProgramFolder::WriteProxySettings(const std::string& text) const {
    WriteFileBytes(dir_.file("ProxySetting.ini"), text);
}

ScopedWorkingFolder::ScopedWorkingFolder() {
    char buffer[PATH_MAX];
    // If getcwd fails, previous_ stays empty and the destructor does not change back.
    if (getcwd(buffer, sizeof buffer)) previous_ = buffer;
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "chdir " << dir_.path();
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back";
}

// Only tresk Exception is caught, so other exceptions pass through to the test. Returns "" after
// recording a failure when nothing was thrown.
std::string FailureOf(const std::function<void()>& call, const std::string& className) {
    try {
        call();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), className) << e.Message();
        return e.Message();
    }
    ADD_FAILURE() << "no exception, expected " << className;
    return {};
}

}  // namespace tresk::test
