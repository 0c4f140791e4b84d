#include "platform/mecab/MecabWordTokenizer.h"

#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"

#include <mecab.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvane::platform {

struct MecabWordTokenizer::Model {
    // Declared first so that it goes last: the tagger uses the model until it is deleted.
    std::unique_ptr<MeCab::Model> model;
    // Parsing a lattice is a const, thread-safe operation of the tagger.
    std::unique_ptr<MeCab::Tagger> tagger;
};

MecabWordTokenizer::MecabWordTokenizer(const std::filesystem::path& dictionaryDirectory)
    : model_(std::make_unique<Model>())
{
    // Handed over as separate arguments, so that a folder name with spaces needs no quoting.
    // "-r /dev/null" keeps /etc/mecabrc and ~/.mecabrc (user dictionaries, another default
    // dictionary) out of the model.
    std::string arguments[] = {"mecab", "-r", "/dev/null", "-d", dictionaryDirectory.string()};
    char* argv[std::size(arguments)];
    std::transform(std::begin(arguments), std::end(arguments), argv, [](std::string& a) { return a.data(); });
    model_->model.reset(MeCab::createModel(static_cast<int>(std::size(argv)), argv));
    if (!model_->model) {
        throw std::runtime_error("cannot load the MeCab dictionary in " + dictionaryDirectory.string() + ": " +
                                 MeCab::getLastError());
    }
    model_->tagger.reset(model_->model->createTagger());
    if (!model_->tagger) throw std::runtime_error(std::string("cannot create a MeCab tagger: ") + MeCab::getLastError());
}

MecabWordTokenizer::~MecabWordTokenizer() = default;

std::vector<CharacterRange> MecabWordTokenizer::wordTokens(std::string_view text) const
{
    if (!base::isValidUtf8(text)) throw std::invalid_argument("MecabWordTokenizer: text is not valid UTF-8");
    if (text.empty()) return {};

    const std::unique_ptr<MeCab::Lattice> lattice(model_->model->createLattice());
    lattice->set_sentence(text.data(), text.size());
    if (!model_->tagger->parse(lattice.get())) {
        throw std::runtime_error(std::string("MeCab could not parse the text: ") + lattice->what());
    }

    // Byte offsets of the cluster boundaries: a token's start rounds down to the boundary at or
    // before it, its end up to the boundary at or after it.
    const std::vector<std::size_t> boundaries = base::graphemeBoundaries(text);
    std::vector<CharacterRange> tokens;
    for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
        // `surface` points into `text` itself, past any white space MeCab skipped.
        const auto start = static_cast<std::size_t>(node->surface - text.data());
        const std::size_t end = start + node->length;
        const auto lower = std::upper_bound(boundaries.begin(), boundaries.end(), start) - boundaries.begin() - 1;
        const auto upper = std::lower_bound(boundaries.begin(), boundaries.end(), end) - boundaries.begin();
        tokens.push_back({static_cast<std::size_t>(lower), static_cast<std::size_t>(upper)});
    }
    return tokens;
}

} // namespace orvane::platform
