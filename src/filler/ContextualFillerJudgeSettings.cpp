/*
 * Reads and writes the filler-judge choice and the language-model server's address and model in
 * the user-defaults store, turning absent keys into the builtin judge or empty texts.
 */
#include "filler/ContextualFillerJudgeSettings.h"

namespace orvane::filler {

namespace {

void saveText(std::string_view key, std::string_view text, platform::UserDefaults& defaults)
{
    // An empty text removes the key, so load reads it back as "" and loadJudge no longer treats it
    // as a stored address.
    if (text.empty()) {
        defaults.remove(key);
    } else {
        defaults.set(key, std::string(text));
    }
}

} // namespace

ContextualFillerJudgeSettings ContextualFillerJudgeSettings::load(const platform::UserDefaults& defaults)
{
    return {loadJudge(defaults), defaults.string(endpointKey).value_or(""), defaults.string(modelKey).value_or("")};
}

ContextualFillerJudgeKind ContextualFillerJudgeSettings::loadJudge(const platform::UserDefaults& defaults)
{
    if (!defaults.object(judgeKey)) {
        const bool hasEndpoint = !defaults.string(endpointKey).value_or("").empty();
        return hasEndpoint ? ContextualFillerJudgeKind::languageModel : ContextualFillerJudgeKind::builtin;
    }
    // Once a judge key exists, the endpoint no longer matters; any stored value other than the
    // text "languageModel" means builtin.
    return defaults.string(judgeKey) == rawValue(ContextualFillerJudgeKind::languageModel)
               ? ContextualFillerJudgeKind::languageModel
               : ContextualFillerJudgeKind::builtin;
}

void ContextualFillerJudgeSettings::saveJudge(ContextualFillerJudgeKind judge, platform::UserDefaults& defaults)
{
    defaults.set(judgeKey, std::string(rawValue(judge)));
}

void ContextualFillerJudgeSettings::saveEndpoint(std::string_view endpoint, platform::UserDefaults& defaults)
{
    saveText(endpointKey, endpoint, defaults);
}

void ContextualFillerJudgeSettings::saveModel(std::string_view model, platform::UserDefaults& defaults)
{
    saveText(modelKey, model, defaults);
}

} // namespace orvane::filler
