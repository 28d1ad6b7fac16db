// MessageCatcher: while it lives, every message box this thread opens is read and closed at once
// as a user would read it and press OK. The probe uses it so that the adapter's loading messages
// ("Not a valid VST plug-in ...") become the reason it reports instead of waiting for a click.
#pragma once

#include <windows.h>

#include <string>

namespace plex::manager {

class MessageCatcher {
public:
    MessageCatcher();
    ~MessageCatcher();
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    // The first message caught: its text, and its title when the text is only "Error".
    const std::string& First() const { return first; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    HHOOK hook = nullptr;
    std::string first;
};

}  // namespace plex::manager
