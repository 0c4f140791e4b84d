#pragma once

#include "platform/WordTokenizer.h"

#include <filesystem>
#include <memory>

namespace orvane::platform {

// The word tokenizer on MeCab with the UTF-8 IPA dictionary.
//
// The dictionary folder is pinned (the system's default dictionary, or a user's ~/.mecabrc,
// may name another dictionary or another encoding), and no resource file is read. The model is
// loaded once, at construction; every call parses on a lattice of its own, so one tokenizer
// serves any number of threads at once.
class MecabWordTokenizer final : public WordTokenizer {
public:
    // Where Debian's mecab-ipadic-utf8 package installs the dictionary.
    static constexpr const char* ipadicUtf8Directory = "/var/lib/mecab/dic/ipadic-utf8";

    // Throws std::runtime_error with MeCab's reason when the dictionary cannot be loaded.
    explicit MecabWordTokenizer(const std::filesystem::path& dictionaryDirectory = ipadicUtf8Directory);
    ~MecabWordTokenizer() override;
    MecabWordTokenizer(const MecabWordTokenizer&) = delete;
    MecabWordTokenizer& operator=(const MecabWordTokenizer&) = delete;

    // MeCab reports byte offsets and skips white space between tokens; the ranges returned are
    // exact character positions in `text`, rounded outward where MeCab cut a grapheme cluster
    // (a kana with a combining voicing mark, an emoji sequence). The classes are the IPA
    // dictionary's, mapped to the port's; words the dictionary does not know are nouns, as
    // MeCab guesses them.
    [[nodiscard]] std::vector<WordToken> analyze(std::string_view text) const override;

private:
    struct Model;
    std::unique_ptr<Model> model_;
};

} // namespace orvane::platform
