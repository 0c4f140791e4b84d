#include "platform/mecab/MecabWordTokenizer.h"

#include "base/GraphemeBreaker.h"
#include "base/Unicode.h"

#include <mecab.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane::platform {

namespace {

// The IPA dictionary's classes (the first field of a node's features, with the second for the
// kinds of noun told apart), in the port's terms.
PartOfSpeech partOfSpeech(std::string_view major, std::string_view minor)
{
    if (major == "名詞") {
        if (minor == "代名詞") return PartOfSpeech::pronoun;
        if (minor == "数") return PartOfSpeech::numeral;
        if (minor == "接尾") return PartOfSpeech::suffix;
        return PartOfSpeech::noun;
    }
    static constexpr std::array<std::pair<std::string_view, PartOfSpeech>, 11> classes{{
        {"接頭詞", PartOfSpeech::prefix},
        {"動詞", PartOfSpeech::verb},
        {"形容詞", PartOfSpeech::adjective},
        {"副詞", PartOfSpeech::adverb},
        {"連体詞", PartOfSpeech::adnominal},
        {"接続詞", PartOfSpeech::conjunction},
        {"感動詞", PartOfSpeech::interjection},
        {"フィラー", PartOfSpeech::filler},
        {"助詞", PartOfSpeech::particle},
        {"助動詞", PartOfSpeech::auxiliaryVerb},
        {"記号", PartOfSpeech::symbol},
    }};
    const auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& c) { return c.first == major; });
    return found == classes.end() ? PartOfSpeech::unknown : found->second;
}

// A node's class and dictionary form from its features ("品詞,細分類1,細分類2,細分類3,活用型,
// 活用形,原形,読み,発音"; words the dictionary does not know carry only the first seven, "*" where
// it has no value).
std::pair<PartOfSpeech, std::string> classAndBaseForm(std::string_view features, std::string_view surface)
{
    std::array<std::string_view, 7> fields{};
    std::size_t count = 0;
    while (count < fields.size()) {
        const std::size_t comma = features.find(',');
        fields[count++] = features.substr(0, comma);
        if (comma == std::string_view::npos) break;
        features.remove_prefix(comma + 1);
    }
    const std::string_view baseForm = count == fields.size() && fields[6] != "*" ? fields[6] : surface;
    return {partOfSpeech(fields[0], fields[1]), std::string(baseForm)};
}

} // namespace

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

std::vector<WordToken> MecabWordTokenizer::analyze(std::string_view text) const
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
    std::vector<WordToken> tokens;
    for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE || node->length == 0) continue;
        // `surface` points into `text` itself, past any white space MeCab skipped.
        const auto start = static_cast<std::size_t>(node->surface - text.data());
        const std::size_t end = start + node->length;
        const auto lower = std::upper_bound(boundaries.begin(), boundaries.end(), start) - boundaries.begin() - 1;
        const auto upper = std::lower_bound(boundaries.begin(), boundaries.end(), end) - boundaries.begin();
        auto [partOfSpeech, baseForm] =
            classAndBaseForm(node->feature, std::string_view(node->surface, node->length));
        tokens.push_back({{static_cast<std::size_t>(lower), static_cast<std::size_t>(upper)},
                          partOfSpeech,
                          std::move(baseForm)});
    }
    return tokens;
}

} // namespace orvane::platform
