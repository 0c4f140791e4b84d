/*
 * Builds the installer shell script as text, one step per line, joined with newlines. Every path
 * goes through shellQuoted, and tool paths go through command, which leaves plain paths bare. The
 * script runs under set -e, with an EXIT trap that deletes the staging folder. The trap is cleared
 * only on the last line, so a failure at any earlier step removes the partial copy.
 */
#include "relocation/MoveScript.h"

#include <algorithm>

namespace orvane::relocation {

namespace {

// Quotes the whole path text, slashes included, as a single shell word.
std::string quoted(const std::filesystem::path& url)
{
    return shellQuoted(url.string());
}

// A tool's path as a command word: as it is when the shell reads it literally anyway (the
// system's tools), quoted otherwise (a substitute in a folder with a space, say).
std::string command(const std::filesystem::path& tool)
{
    const std::string text = tool.string();
    // Empty text is never plain, so an empty tool path becomes '' instead of vanishing from the
    // line. For example, /bin/rm stays bare, while /My Tools/rm becomes '/My Tools/rm'.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.'
            || c == '_' || c == '-';
    });
    return plain ? text : shellQuoted(text);
}

// For example, target /Applications/Foo.app gives Foo, which is used to name the staging folder.
std::string withoutExtension(const std::filesystem::path& url)
{
    return std::filesystem::path(lastPathComponent(url)).stem().string();
}

} // namespace

// For example, it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new quote
// opens. Empty text gives ''.
std::string shellQuoted(std::string_view text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    result += '\'';
    return result;
}

std::string makeMoveScript(const MoveScriptParameters& parameters, const MoveToApplicationsTools& tools,
                           const std::function<base::Uuid()>& newUuid)
{
    const std::filesystem::path trash = parameters.homeDirectory / trashFolderName;
    // Folder /Applications, target Foo.app and uuid U give /Applications/.Foo.moving-U. The
    // leading dot hides it, and it sits beside the target, so the final step moves it within one
    // folder.
    const std::filesystem::path staging =
        parameters.folder / ("." + withoutExtension(parameters.target) + ".moving-" + newUuid().uuidString());

    std::vector<std::string> lines;
    lines.push_back("set -e");
    lines.push_back("tmp=" + quoted(staging));
    lines.push_back("cleanup() { " + command(tools.remove) + " -rf \"$tmp\"; }");
    lines.push_back("trap cleanup EXIT");
    // The -p flag makes existing folders no error; both the target's folder and the Trash are made
    // before anything is moved there.
    lines.push_back(command(tools.makeDirectory) + " -p " + quoted(parameters.folder) + " " + quoted(trash));
    lines.push_back(command(tools.copy) + " --rsrc --extattr --noqtn " + quoted(parameters.copySource) + " \"$tmp\"");
    // The trailing || true keeps a copy without the attribute from ending the script under set -e.
    lines.push_back(command(tools.extendedAttributes) + " -dr com.apple.quarantine \"$tmp\" 2>/dev/null || true");
    for (const auto& replaced : parameters.replacedCopies) {
        const std::string name = quoted(replaced);
        // A fresh uuid per copy keeps two replaced copies with one name from colliding in the
        // Trash.
        const std::filesystem::path trashed = trash / (lastPathComponent(replaced) + ".moved-" + newUuid().uuidString());
        // The -L test also catches a dangling symbolic link, which -e alone reports as absent.
        lines.push_back("if [ -e " + name + " ] || [ -L " + name + " ]; then " + command(tools.move) + " " + name + " "
                        + quoted(trashed) + "; fi");
    }
    lines.push_back(command(tools.move) + " \"$tmp\" " + quoted(parameters.target));
    if (parameters.changeOwner) {
        // The trailing || true means the copy already in place is kept even if the owner change
        // fails.
        lines.push_back(command(tools.changeOwner) + " -R " + std::to_string(parameters.changeOwner->userID) + ":"
                        + std::to_string(parameters.changeOwner->groupID) + " " + quoted(parameters.target)
                        + " || true");
    }
    // Clears the trap on success; the staging folder has become the target by now.
    lines.push_back("trap - EXIT");

    std::string script;
    for (const auto& line : lines) {
        if (!script.empty()) script += '\n';
        script += line;
    }
    return script;
}

} // namespace orvane::relocation
