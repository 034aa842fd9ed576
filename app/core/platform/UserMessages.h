// Message boxes seen from the engine: the program shows them with Qt, tests record them.
#pragma once

#include <string>

namespace scope {

enum class TMsgKind { Information, Warning, Error, Confirmation };

// Buttons offered and the answer given, in the order the desktop shows them.
enum TMsgButton : unsigned {
    mbOK = 1,
    mbYes = 2,
    mbNo = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};

class IUserMessages {
public:
    virtual ~IUserMessages() = default;
    // Shows a modal message box and returns the button pressed (one of the offered ones).
    virtual TMsgButton Show(TMsgKind kind, const std::string &caption, const std::string &text,
                            unsigned buttons, TMsgButton defaultButton) = 0;

    void Error(const std::string &text) { Show(TMsgKind::Error, "Error", text, mbOK, mbOK); }
    // An error with the system's words for its cause (empty when it has none). A box shows the text alone,
    // as it is worded for the user; a report with no one to read a box (the error output) adds the cause.
    virtual void ErrorWithCause(const std::string &text, const std::string &cause) {
        (void)cause;
        Error(text);
    }
    void Warning(const std::string &text) { Show(TMsgKind::Warning, "Warning", text, mbOK, mbOK); }
    void Information(const std::string &text) {
        Show(TMsgKind::Information, "Information", text, mbOK, mbOK);
    }
    // Asked before a file that exists is replaced (the file dialogs ask nothing); true for Yes. No is the
    // default, so that Return keeps the file, and Escape answers No.
    bool ConfirmOverwrite() {
        return Show(TMsgKind::Warning, "Warning", "File already exists. Do you want to overwite?",
                    mbYes | mbNo, mbNo) == mbYes;
    }
    // Told when the name given for a file to write is that of a folder.
    void NotAFile(const std::string &path) { Error(path + " is a folder. Please choose a file name."); }
};

} // namespace scope
