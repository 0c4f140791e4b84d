#pragma once

#include <array>
#include <string>
#include <system_error>
#include <type_traits>

namespace orvane::async {

// The std::error_category of a component's error enumeration. Cases are numbered from 1 (0 means
// "no error" to std::error_code) and compare by case; `message` gives the case's name.
//
//   enum class VoiceInputError { emptyTranscript = 1, streamingSessionUnavailable };
//   const std::error_category& voiceInputErrorCategory();   // returns a static EnumErrorCategory
//   std::error_code make_error_code(VoiceInputError);        // found by argument-dependent lookup
//   template <> struct std::is_error_code_enum<VoiceInputError> : std::true_type {};
//
// and `throw std::system_error(VoiceInputError::emptyTranscript)` fails an async operation.
template <typename E, std::size_t N>
    requires std::is_enum_v<E>
class EnumErrorCategory final : public std::error_category {
public:
    constexpr EnumErrorCategory(const char* name, std::array<const char*, N> caseNames)
        : name_(name), caseNames_(caseNames)
    {
    }
    const char* name() const noexcept override { return name_; }
    std::string message(int value) const override
    {
        if (value >= 1 && static_cast<std::size_t>(value) <= N) return caseNames_[static_cast<std::size_t>(value) - 1];
        return "unknown";
    }

private:
    const char* name_;
    std::array<const char*, N> caseNames_;
};

// True when `error` holds a std::system_error whose code is `code` (for example an enumeration case).
template <typename E>
bool holdsError(const std::exception_ptr& error, E code)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        return e.code() == code;
    } catch (...) {
        return false;
    }
}

} // namespace orvane::async
