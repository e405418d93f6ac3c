// Where the reader's modal messages go: a value it could not set is shown to the user
// and the read goes on. The session's view implements this; by default the message
// goes to the debug channel.
#pragma once

#include <string>

namespace tresk {

class IReadNotifier {
public:
    virtual ~IReadNotifier() = default;
    virtual void ShowReadMessage(const std::string& text) = 0;
};

class TDebugReadNotifier : public IReadNotifier {
public:
    void ShowReadMessage(const std::string& text) override;
    static TDebugReadNotifier& Instance();
};

}  // namespace tresk
