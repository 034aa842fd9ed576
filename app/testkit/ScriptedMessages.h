// Message boxes answered from a script, for tests of what the program tells the user.
#pragma once

#include "platform/UserMessages.h"

#include <deque>
#include <string>
#include <vector>

namespace scope {

// Message boxes answered from a script (the default button once it runs out), remembered in order.
class TScriptedMessages : public IUserMessages {
public:
    struct Shown {
        TMsgKind Kind;
        std::string Text;
        unsigned Buttons;
        std::string Caption;
        TMsgButton Default;
        // The cause an error came with; the box shows the text alone.
        std::string Cause;
    };
    TMsgButton Show(TMsgKind kind, const std::string &caption, const std::string &text, unsigned buttons,
                    TMsgButton defaultButton) override {
        Log.push_back({kind, text, buttons, caption, defaultButton, {}});
        if (Answers.empty())
            return defaultButton;
        const TMsgButton a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ErrorWithCause(const std::string &text, const std::string &cause) override {
        IUserMessages::ErrorWithCause(text, cause);
        if (!Log.empty())
            Log.back().Cause = cause;
    }
    std::deque<TMsgButton> Answers;
    std::vector<Shown> Log;
};

} // namespace scope
