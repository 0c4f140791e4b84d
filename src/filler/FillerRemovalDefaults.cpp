/*
 * Holds the built-in filler list, built once from fixed identifier texts and shared by reference;
 * ten entries are removed always and five are left to the contextual judge.
 */
#include "filler/FillerRemovalDefaults.h"

#include <stdexcept>

namespace orvane::filler {

namespace {

FillerEntry entry(const char* id, const char* text, FillerRemovalMode mode)
{
    const auto uuid = base::Uuid::parse(id);
    // A malformed identifier is a programming error, thrown as logic_error during the list's first
    // construction.
    if (!uuid) throw std::logic_error(std::string("malformed built-in filler identifier ") + id);
    return {*uuid, text, mode};
}

} // namespace

const std::vector<FillerEntry>& FillerRemovalDefaults::entries()
{
    using enum FillerRemovalMode;
    // The identifiers are part of the stored form: a stored list refers to built-in words by them.
    static const std::vector<FillerEntry> list{
        entry("6EF8B8BD-01DF-46AA-94F2-28EBD90C39A1", "えー", always),
        entry("7A864315-67D6-4936-9AEE-7416BC1B68AE", "えーと", always),
        entry("5EB316B0-F52C-42AE-9F9A-8E3F0E79A886", "えーっと", always),
        entry("D992B39D-0C0A-44F1-BAE5-5AD78759BA4D", "えっと", always),
        entry("4F3D7A61-446F-42B5-B82A-F4D35C31F6D7", "あー", always),
        entry("C14F23B7-859D-4317-9001-4A5A9E347D88", "あのー", always),
        entry("70CE9DD2-BB82-4F88-B89A-D93015A9C8D1", "そのー", always),
        entry("921604A2-A296-4D94-8B32-72530C190D7A", "うーん", always),
        entry("B4E40749-B81B-49AC-91A0-BF5E8FB04B79", "うー", always),
        entry("6779F458-09F7-461E-A2B1-B13F77C20426", "んー", always),
        entry("A5B370D3-B62F-4E8E-8170-7D90B6AD2859", "まあ", contextual),
        entry("B1E79870-1E8A-4862-BA27-4FB59B063C1E", "その", contextual),
        entry("D623927E-9E77-438C-98AD-59D0A5E89885", "あの", contextual),
        entry("F4D71A64-BE17-4BF5-903A-4A02A01570A8", "なんか", contextual),
        entry("FB6D5260-C91C-45FD-B443-D905FBA5624A", "ちょっと", contextual),
    };
    // Every caller gets a reference to the same vector, which lives until the program ends.
    return list;
}

} // namespace orvane::filler
