/*
 * Gives gtest PrintTo overloads for the filler records, so failed expectations show readable
 * values instead of raw bytes. gtest finds each overload by argument-dependent lookup, which is
 * why each one sits in its type's own namespace. Ranges print as half-open [lower, upper), and the
 * occurrence and character printers reuse that format.
 */
#pragma once

// How the filler records look in test failures.

#include "filler/FillerEntry.h"
#include "filler/FillerOccurrence.h"
#include "filler/FillerRemovalResult.h"
#include "filler/NormalizedCharacter.h"
#include "platform/CharacterRange.h"

#include <ostream>

namespace orvane::platform {

// This must sit in orvane::platform, the namespace of CharacterRange, or gtest's lookup would not
// find it.
inline void PrintTo(const CharacterRange& range, std::ostream* out)
{
    *out << '[' << range.lower << ", " << range.upper << ')';
}

} // namespace orvane::platform

namespace orvane::filler {

inline void PrintTo(FillerRemovalMode mode, std::ostream* out)
{
    *out << rawValue(mode);
}

inline void PrintTo(const FillerEntry& entry, std::ostream* out)
{
    *out << "{" << entry.id.uuidString() << " «" << entry.text << "» " << rawValue(entry.mode) << "}";
}

inline void PrintTo(const NormalizedCharacter& character, std::ostream* out)
{
    *out << "«" << character.value << "» ";
    // The qualified call reuses the range format from the other namespace.
    platform::PrintTo(character.range, out);
}

inline void PrintTo(const FillerOccurrence& occurrence, std::ostream* out)
{
    *out << "{#" << occurrence.id << " " << occurrence.entryID.uuidString() << " «" << occurrence.text << "» ";
    platform::PrintTo(occurrence.range, out);
    *out << " «" << occurrence.context << "»" << (occurrence.adjacentDuplicate ? " duplicate" : "") << "}";
}

// The two flags are bools streamed with the stream's default settings, so they print as 1 or 0.
inline void PrintTo(const FillerRemovalResult& result, std::ostream* out)
{
    *out << "{«" << result.text << "» leading " << result.leadingWhitespaceWasRemoved << " trailing "
         << result.trailingWhitespaceWasRemoved << "}";
}

} // namespace orvane::filler
