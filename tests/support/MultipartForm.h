#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::testing {

// The parts of a multipart/form-data body, by name, as a server reads them.
struct MultipartForm {
    struct Part {
        std::string data;
        // The filename of the Content-Disposition; nullopt for a plain field.
        std::optional<std::string> fileName;
        // The part's Content-Type; empty when it has none.
        std::string contentType;
    };
    std::map<std::string, Part> parts;

    // The form in `body`, whose Content-Type header is `contentType`; nullopt when the body is not
    // such a form with that boundary (a missing closing delimiter, a part without a name, a
    // name given twice).
    [[nodiscard]] static std::optional<MultipartForm> parse(std::string_view contentType, std::string_view body)
    {
        constexpr std::string_view prefix = "multipart/form-data; boundary=";
        if (contentType.substr(0, prefix.size()) != prefix) return std::nullopt;
        std::string boundary(contentType.substr(prefix.size()));
        if (boundary.size() > 1 && boundary.front() == '"' && boundary.back() == '"')
            boundary = boundary.substr(1, boundary.size() - 2);
        const std::string delimiter = "--" + boundary;
        if (body.substr(0, delimiter.size() + 2) != delimiter + "\r\n") return std::nullopt;
        MultipartForm form;
        std::size_t position = delimiter.size() + 2;
        for (;;) {
            const std::size_t headEnd = body.find("\r\n\r\n", position);
            if (headEnd == std::string_view::npos) return std::nullopt;
            const std::size_t next = body.find("\r\n" + delimiter, headEnd + 4);
            if (next == std::string_view::npos) return std::nullopt;
            Part part;
            part.data = std::string(body.substr(headEnd + 4, next - headEnd - 4));
            std::optional<std::string> name;
            std::size_t line = position;
            while (line < headEnd) {
                const std::size_t end = std::min(body.find("\r\n", line), headEnd);
                const std::string_view header = body.substr(line, end - line);
                if (header.substr(0, 20) == "Content-Disposition:") {
                    name = quoted(header, "; name=\"");
                    part.fileName = quoted(header, "; filename=\"");
                } else if (header.substr(0, 13) == "Content-Type:") {
                    part.contentType = std::string(header.substr(header.find_first_not_of(' ', 13)));
                }
                line = end + 2;
            }
            if (!name || !form.parts.emplace(*name, std::move(part)).second) return std::nullopt;
            position = next + 2 + delimiter.size();
            if (body.substr(position) == "--\r\n" || body.substr(position) == "--") return form;
            if (body.substr(position, 2) != "\r\n") return std::nullopt;
            position += 2;
        }
    }

private:
    static std::optional<std::string> quoted(std::string_view header, std::string_view key)
    {
        const std::size_t start = header.find(key);
        if (start == std::string_view::npos) return std::nullopt;
        const std::size_t from = start + key.size();
        const std::size_t end = header.find('"', from);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(header.substr(from, end - from));
    }
};

} // namespace orvane::testing
