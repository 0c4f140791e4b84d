#pragma once

#include "desktop/DesktopPeers.h"
#include "platform/x11/X11Display.h"
#include "support/ChildProcess.h"
#include "support/RunAsUser.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// An input method framework, as a Japanese user's session runs it: Mozc in it.
enum class InputMethodFramework { ibus, fcitx5 };

// The desktop session of the throwaway user on the test's Xvfb, with a window manager, a session
// bus of its own and an input method framework running Mozc: everything the user's programs
// need to find it. Mozc and the frameworks refuse root, so all of it runs as the user, and so
// must the fields and the program under test (`command`). Throws std::runtime_error saying why
// when a part cannot start.
class InputMethodSession {
public:
    InputMethodSession(InputMethodFramework framework, platform::X11Display& display);
    // Ends the framework and the Mozc server it started (which leaves its parent behind).
    ~InputMethodSession();
    InputMethodSession(const InputMethodSession&) = delete;
    InputMethodSession& operator=(const InputMethodSession&) = delete;

    [[nodiscard]] const UnprivilegedUser& user() const noexcept { return *user_; }
    // The session's variables a program of the user needs to use the framework ("NAME=value"):
    // the session bus and the toolkits' input method modules.
    [[nodiscard]] std::vector<std::string> environment() const;
    // The command line that runs `arguments` as the user in the session.
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& arguments) const;
    // A field of `toolkit` as the user, through the framework, focused.
    [[nodiscard]] std::unique_ptr<ExternalTextField> openField(ExternalTextField::Toolkit toolkit);

    // Turns Mozc on in the focused field and switches it to hiragana, as the user would with the
    // Hiragana key; then reads the mode back by what a key composes (`あ` for `a`), and cancels
    // that. Fails the test when Mozc does not compose in hiragana.
    void switchMozcToHiragana(const ExternalTextField& field);
    // Leaves Mozc for the keyboard layout in the focused field, as the user who types Latin text
    // does: IBus's engine becomes the US keyboard's XKB engine, fcitx5's context its keyboard
    // layout. Then reads it back: `a` goes in as it is (and is deleted again). Fails the test
    // when it does not.
    void switchToKeyboardLayout(const ExternalTextField& field);
    // Whether Mozc composes `a` as `あ` in the focused field (the composition is cancelled again).
    [[nodiscard]] bool mozcComposesHiragana(const ExternalTextField& field);

private:
    void startIBus();
    void startFcitx5();
    // Runs `arguments` as the user in the session to its end; its exit code.
    int run(const std::vector<std::string>& arguments) const;

    InputMethodFramework framework_;
    platform::X11Display& display_;
    std::unique_ptr<UnprivilegedUser> user_;
    std::unique_ptr<WindowManager> windowManager_;
    std::unique_ptr<ChildProcess> sessionBus_;
    std::string sessionBusAddress_;
    std::unique_ptr<ChildProcess> daemon_;
    int fields_ = 0;
};

} // namespace orvane::testing
